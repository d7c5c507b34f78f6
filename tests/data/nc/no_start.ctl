; Controller for the move-stream fixtures: common dialect, values as written, no start
; character, H00 = 50 for G43 without an H word, a second reference point for G30.
NAME(MAX20)=FIXTURE
UNIT=0.001
DECIMAL POINT=NORMAL
INITIAL PLANE=XY
RETURN LEVEL=INITIAL
CHECK F0=NO
G00MODE=LINE
; no start character: the program runs from its first line to its last
MEMORY G54= (-250.000000,-180.000000,-320.000000)
MEMORY H00= 50.000000,0.000000
MEMORY REF-PT2= (-10,-20,-30)
