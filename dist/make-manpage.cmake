# Writes the manual page of zeitfalter-cli from its own help text, so that the two never drift apart.
# Called as: cmake -DCLI=<tool> -DOUT=<file> -DVERSION=<v> -P make-manpage.cmake
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zeitfalter-cli --help failed: ${rc}")
endif()
# roff: a backslash is written as \e, a line that starts with a dot or an apostrophe is protected with \&.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
file(WRITE ${OUT} ".TH ZEITFALTER-CLI 1 \"\" \"Zeitfalter ${VERSION}\" \"Zeitfalter\"
.SH NAME
zeitfalter-cli \\- Zeitfalter-Kalender von der Kommandozeile und aus Skripten
.SH ÜBERSICHT
.B zeitfalter-cli
[\\fB\\-\\-data\\fR \\fIORDNER\\fR] \\fIBEFEHL\\fR [\\fIOPTIONEN\\fR]
.SH BESCHREIBUNG
\\fBzeitfalter-cli\\fR liest und ändert die Termine des Kalenders Zeitfalter ohne Fenster.
Jeder schreibende Befehl arbeitet unter der Sperre des Datenordners, auch während das Kalenderfenster
läuft; das Fenster liest die geänderten Termine danach neu ein.
.SH BEFEHLE UND OPTIONEN
.nf
${help}.fi
.SH RÜCKGABEWERT
0 bei Erfolg, 1 bei einem Fehler (die Meldung steht auf der Standardfehlerausgabe),
2 bei falschem Aufruf.
.SH DATEIEN
.TP
.I ~/.local/share/Zeitfalter6
der vorgegebene Datenordner mit termine.dat, den Einstellungen und den Notizen

")
