; Controller for the compensation fixtures: common dialect, values as written, no start
; character, D01 = 2, D02 = 5, CHECK RADIUS OFFSET lists the interferences.
NAME(MAX20)=COMP
UNIT=0.001
DECIMAL POINT=NORMAL
INITIAL PLANE=XY
G00MODE=LINE
ONLY G40=OFFSET
CHECK RADIUS OFFSET=LIST
MEMORY D01= 2.000000,0.000000
MEMORY D02= 5.000000,0.000000
