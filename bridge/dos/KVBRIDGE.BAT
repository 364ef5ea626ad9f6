@ECHO OFF
REM KVBRIDGE.BAT: hands an upload to kvorn695, which runs on the host.
REM
REM T.A.G.'s post-upload batch file calls it with its six values,
REM     CALL {{SPOOL}}\KVBRIDGE.BAT %1 %2 %3 %4 %5 %6
REM and then finds kvorn695's exit status in the errorlevel, as if it had
REM run kvorn695 itself (255 and KVRESULT=ERROR: kelvbridge could not run it).
REM In a spool that several nodes share, each node sets its number before
REM T.A.G. starts (1 when unset): SET KVNODE=2
REM
REM kelvbridge, the host side, writes this file into its spool directory
REM when it starts: make changes in the board's own batch file instead.
{{NODE}}
SET KVRESULT=
SET KVWAITED=
SET KVSAID=
IF EXIST {{SPOOL}}\NODE%KVNODE%.TMP DEL {{SPOOL}}\NODE%KVNODE%.TMP
REM The request's id, which its answer must name: an answer of an earlier
REM request (or of another bridge) is never taken for this one's.
{{SPOOL}}\KVID.COM >{{SPOOL}}\KVID%KVNODE%.BAT
CALL {{SPOOL}}\KVID%KVNODE%.BAT
ECHO KELVBRIDGE REQUEST>{{SPOOL}}\NODE%KVNODE%.TMP
ECHO ID=%KVID%>>{{SPOOL}}\NODE%KVNODE%.TMP
ECHO CD>>{{SPOOL}}\NODE%KVNODE%.TMP
CD>>{{SPOOL}}\NODE%KVNODE%.TMP

REM A request of this node still waiting or in work (the node was restarted
REM while it waited) is let finish first. Under DOSBox, whose directory
REM cache does not see files that appear on the host, RESCAN refreshes it;
REM it refreshes the current drive only, so the spool's drive is made
REM current (the answer changes back).
:BUSY
IF EXIST Z:\RESCAN.COM {{DRIVE}}
IF EXIST Z:\RESCAN.COM Z:\RESCAN.COM >NUL
IF EXIST {{SPOOL}}\NODE%KVNODE%.REQ GOTO BUSYWAIT
IF NOT EXIST {{SPOOL}}\NODE%KVNODE%.WRK GOTO SEND
:BUSYWAIT
IF EXIST {{SPOOL}}\NODE%KVNODE%.REQ GOTO BUSYLATE
GOTO BUSYPAUSE
:BUSYLATE
IF "%KVSAID%"=="" SET KVWAITED=%KVWAITED%.
IF "%KVWAITED%"=="........................................" ECHO KVBRIDGE: kelvbridge has not taken the request; is it running on the host? Still waiting.
IF "%KVWAITED%"=="........................................" SET KVSAID=1
IF "%KVSAID%"=="1" SET KVWAITED=
:BUSYPAUSE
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
SET KVWAITED=
SET KVSAID=

REM The answer is a batch file. Called with ID it only names its request
REM (KVANSWER); when that is this request, control passes to it and does
REM not come back here. It ends with KVEXIT.COM, which sets the errorlevel.
:WAIT
IF EXIST Z:\RESCAN.COM Z:\RESCAN.COM >NUL
SET KVANSWER=
IF EXIST {{SPOOL}}\NODE%KVNODE%.BAT CALL {{SPOOL}}\NODE%KVNODE%.BAT ID
IF "%KVANSWER%"=="%KVID%" {{SPOOL}}\NODE%KVNODE%.BAT
IF NOT EXIST {{SPOOL}}\NODE%KVNODE%.REQ GOTO WAITPAUSE
IF "%KVSAID%"=="" SET KVWAITED=%KVWAITED%.
IF "%KVWAITED%"=="........................................" ECHO KVBRIDGE: kelvbridge has not taken the request; is it running on the host? Still waiting.
IF "%KVWAITED%"=="........................................" SET KVSAID=1
IF "%KVSAID%"=="1" SET KVWAITED=
:WAITPAUSE
{{SPOOL}}\KVPAUSE.COM
GOTO WAIT
