; Controller of the run tests: the common ISO dialect in millimetres, the work system at the
; machine zero and the H numbers taking the current tool's length, so that a program's
; coordinates are the tool tip's machine coordinates.
NAME(MAX20)=VELMOR RUN TEST
UNIT=0.001
UNIT(DEG)=0.001
DECIMAL POINT=NORMAL
INITIAL PLANE=XY
RETURN LEVEL=INITIAL
G00MODE=LINE
R-TOLERANCE=0.01
H-CODE VALUE=AUTO
EOR=%
MEMORY G54= (0.000000,0.000000,0.000000)
