; LADDER.CTL: a sample control file of Kestravion with the membership
; ladder on: three reminders and a week of grace and a summary for the
; sysop. Copy it as KESTRAVA.CTL together with the templates (*.msg) into
; the directory kestrava runs in and change what your board needs.
; (A comma ends an item even in a comment: comments here have none.)
; A ';' begins a comment line.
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
; Remind a member 30 and 7 and 1 days before the date (farthest first).
; Each stage posts WarnNN.msg when there is one (Warn30.msg or Warn7.msg)
; or else Warning.msg; each is remembered in its own flag in the same
; order. After nights without a sweep only the nearest stage is sent.
WARNDAYS 30,7,1
RENEWFLAG D6,D7,D8
; Seven days of grace after the date: the first sweep after it posts
; Grace.msg and sets flag C8 while the member keeps level and flags;
; the first sweep after the seventh day posts Expired.msg.
GRACEDAYS 7
GRACEFLAG C8
; After an UPDATE that posted anything: a message to SYSOPNAME with
; one line for each caller written to.
SUMMARY YES
; Keep a line for every grant and every expiry in KESTRAVA.LDG beside
; the log (kestrava --history lists it):
;LEDGER YES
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
