; KESTRAVA.CTL: a sample control file of Kestravion's kestrava and kestshow.
; Copy it with the templates (*.msg) into the directory kestrava runs in
; and change what your board needs. A ';' begins a comment line.
;
; Where the board's USERS.BBS and message base are and where KESTRAVA.LOG
; is kept (both the current directory when left out):
;QBBSBBSDIR C:\QBBS
;LOGFILE C:\QBBS\LOGS
; Keep the expiration dates in KESTRAVA.DAT there instead of the user record:
;EXTDATEDIR C:\QBBS
;
; The sender of every notice ('_' for a blank):
SYSOPNAME Mara_Quill
; Warn a member this many days before the date and remember the warning
; in flag D8:
WARNDAYS 14
RENEWFLAG D8
; The sweep handles callers up to this security level:
MAXLEVL 100
; What a caller falls back to when the paid period ends:
REGUSERSEC 20
REGAFLAG -----
REGBFLAG -
; Security level and flags and netmail credit of paid levels 1 to 5:
UPGUSERSEC1 30
UPGAFLAG1 X
NETCREDT1 10
UPGUSERSEC2 40
UPGAFLAG2 XX
NETCREDT2 25
UPGUSERSEC3 50
UPGAFLAG3 XXX
NETCREDT3 50
UPGUSERSEC4 60
UPGAFLAG4 XXXX
NETCREDT4 100
UPGUSERSEC5 70
UPGAFLAG5 XXXXX
UPGBFLAG5 X
NETCREDT5 200
