; velmor controller definition: the common ISO dialect, values written with decimal points
; taken as millimetres. Lines that begin with no keyword, like these, are ignored.
NAME(MAX20)=VELMOR MC-3
NAME COLOR=(0,0,160,255,255,160)
UNIT=0.001
UNIT(DEG)=0.001
UNIT(SCALE)=0.001
DECIMAL POINT=NORMAL
INITIAL PLANE=XY
RETURN LEVEL=INITIAL
ONLY G40=OFFSET
CHECK F0=YES
R-TOLERANCE=0.01
CODE CHECK=YES
CHECK RADIUS OFFSET=STOP+LIST
CHECK REVERSE ARC=YES
SMOOTH ANGLE=2.0
FEEDRATE=DIRECT
G10MODE=FANUC-C
G92MODE=NORMAL
G49MODE=NORMAL
G00MODE=LINE
STOP OPTION=NORMAL
CYCLE(D)=1.0
G73_D=0.5
G83 CLEARANCE=1.0
OPTIONAL BLOCK SKIP=1
STOP CHARACTER=M06,M30
EOR=%
; Offset memories: written back by the offset dialogs. G54 is zero: the sample programs are
; written in the coordinates of the block of velmor.ini, INITIAL SIZE.
MEMORY EXOFS= (0.000000,0.000000,0.000000)
MEMORY G54= (0.000000,0.000000,0.000000)
MEMORY G55= (-150.000000,-180.000000,-320.000000)
MEMORY D01= 5.000000,0.000000
MEMORY D02= 3.000000,-0.020000
MEMORY D03= 2.000000,0.000000
MEMORY H01= 125.500000,0.000000
MEMORY H02= 98.250000,0.010000
MEMORY H03= 110.000000,0.000000
; CHECK CHAR lists every character besides the digits that a program may hold outside
; comments; any other one stops the run with "<column>"<character>" - Invalid Character!", and a
; second decimal point in one word with "Double decimal points!". Without it, a letter typed for
; a digit (Y1O. with the letter O) reads as Y1 without a word. To switch it on, remove the ";"
; below and leave out every letter your programs never use: only those can be caught (the sample
; programs use O for their program numbers, so an O typed for a zero is not caught with this list).
;CHECK CHAR="%ONGXYZIJKRFSTMHDPQL.-+ ()"
