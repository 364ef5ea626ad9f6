@ECHO OFF
REM KVBRIDGE.BAT: hands an upload to kvorn695, which runs on the host.
REM
REM T.A.G.'s post-upload batch file calls it with its six values,
REM     CALL {{SPOOL}}\KVBRIDGE.BAT %1 %2 %3 %4 %5 %6
REM and then finds kvorn695's exit status in the errorlevel, as if it had
REM run kvorn695 itself (255 and KVRESULT=ERROR: kelvbridge could not run it).
REM Each node sets its number before T.A.G. starts (1 when unset):
REM     SET KVNODE=2
REM
REM kelvbridge, the host side, writes this file into its spool directory
REM when it starts: make changes in the board's own batch file instead.
IF "%KVNODE%"=="" SET KVNODE=1
SET KVRESULT=
IF EXIST {{SPOOL}}\NODE%KVNODE%.TMP DEL {{SPOOL}}\NODE%KVNODE%.TMP
ECHO KELVBRIDGE REQUEST>{{SPOOL}}\NODE%KVNODE%.TMP
ECHO CD>>{{SPOOL}}\NODE%KVNODE%.TMP
CD>>{{SPOOL}}\NODE%KVNODE%.TMP

REM A request of this node still waiting or in work (the node was restarted
REM while it waited) is let finish first, so its answer is never taken for
REM this one. Under DOSBox, whose directory cache does not see files that
REM appear on the host, RESCAN refreshes it; it refreshes the current drive
REM only, so the spool's drive is made current (the answer changes back).
:BUSY
IF EXIST Z:\RESCAN.COM {{DRIVE}}
IF EXIST Z:\RESCAN.COM Z:\RESCAN.COM >NUL
IF EXIST {{SPOOL}}\NODE%KVNODE%.REQ GOTO BUSYWAIT
IF NOT EXIST {{SPOOL}}\NODE%KVNODE%.WRK GOTO SEND
:BUSYWAIT
{{SPOOL}}\KVPAUSE.COM
GOTO BUSY

:SEND
IF EXIST {{SPOOL}}\NODE%KVNODE%.BAT DEL {{SPOOL}}\NODE%KVNODE%.BAT
:PARAM
IF "%1"=="" GOTO READY
ECHO PARAM="%1">>{{SPOOL}}\NODE%KVNODE%.TMP
SHIFT
GOTO PARAM
:READY
ECHO END>>{{SPOOL}}\NODE%KVNODE%.TMP
REN {{SPOOL}}\NODE%KVNODE%.TMP NODE%KVNODE%.REQ

REM The answer is a batch file: control passes to it and does not come
REM back here. It ends with KVEXIT.COM, which sets the errorlevel.
:WAIT
IF EXIST Z:\RESCAN.COM Z:\RESCAN.COM >NUL
IF EXIST {{SPOOL}}\NODE%KVNODE%.BAT {{SPOOL}}\NODE%KVNODE%.BAT
{{SPOOL}}\KVPAUSE.COM
GOTO WAIT
