<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QObject</name>
    <message>
        <source>Working</source>
        <translation>Bitte warten</translation>
    </message>
</context>
<context>
    <name>qmm::HistoryWindow</name>
    <message>
        <source>Change history</source>
        <translation>Änderungsverlauf</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Mod</source>
        <translation>Mod</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Recorded changes</source>
        <translation>Aufgezeichnete Änderungen</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Copy the rows</source>
        <translation>Die Zeilen kopieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>No change has been recorded yet.</source>
        <translation>Es wurde noch keine Änderung aufgezeichnet.</translation>
    </message>
</context>
<context>
    <name>qmm::Main</name>
    <message>
        <source>Mod List :</source>
        <translation>Mod-Liste :</translation>
    </message>
    <message>
        <source>Mod Status :</source>
        <translation>Mod-Status :</translation>
    </message>
    <message>
        <source>Mods and whether each is installed</source>
        <translation>Mods und ob sie installiert sind</translation>
    </message>
    <message>
        <source>Click a line, or use Up, Down and Enter, to choose its mod</source>
        <translation>Klicken Sie auf eine Zeile oder wählen Sie ihren Mod mit Auf, Ab und Eingabe</translation>
    </message>
    <message>
        <source>Mod Name :</source>
        <translation>Mod-Name :</translation>
    </message>
    <message>
        <source>Mod Description :</source>
        <translation>Mod-Beschreibung :</translation>
    </message>
    <message>
        <source>Load Mod Editor</source>
        <translation>Mod-Editor</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Exit Program</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Patch</source>
        <translation>Patchen</translation>
    </message>
    <message>
        <source>UnPatch</source>
        <translation>Entpatchen</translation>
    </message>
    <message>
        <source>Adding mods...</source>
        <translation>Mods werden hinzugefügt...</translation>
    </message>
    <message>
        <source>No such mod</source>
        <translation>Kein solcher Mod</translation>
    </message>
    <message>
        <source>Patching %1...</source>
        <translation>%1 wird gepatcht...</translation>
    </message>
    <message>
        <source>Unpatching %1...</source>
        <translation>%1 wird entpatcht...</translation>
    </message>
    <message>
        <source>This program lets you make mods for all games/programs</source>
        <translation>Mit diesem Programm erstellen Sie Mods für alle Spiele/Programme,</translation>
    </message>
    <message>
        <source>that use text files for easy editing by gamers</source>
        <translation>die Textdateien nutzen, damit Spieler sie leicht bearbeiten können</translation>
    </message>
    <message>
        <source>This program was made mostly for :</source>
        <translation>Dieses Programm wurde vor allem gemacht für :</translation>
    </message>
    <message>
        <source>Remember this program is a beta there are example mods</source>
        <translation>Denken Sie daran: Dieses Programm ist eine Beta, es gibt Beispiel-Mods</translation>
    </message>
    <message>
        <source>to get you started i can help if your desperate contact details are :</source>
        <translation>für den Anfang. Wenn Sie nicht weiterwissen, finden Sie Kontakt hier :</translation>
    </message>
    <message>
        <source>see README.md of the Quorrin&apos;s Mod Manager project, and report problems on its issue tracker</source>
        <translation>siehe README.md des Projekts Quorrin&apos;s Mod Manager; melden Sie Probleme in seinem Issue-Tracker</translation>
    </message>
    <message>
        <source>Check this mod</source>
        <translation>Diesen Mod prüfen</translation>
    </message>
    <message>
        <source>Preview changes...</source>
        <translation>Änderungen ansehen...</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Überprüfen</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Restore original files</source>
        <translation>Originaldateien wiederherstellen</translation>
    </message>
    <message>
        <source>Adopt changed files</source>
        <translation>Geänderte Dateien übernehmen</translation>
    </message>
    <message>
        <source>Adopt changed files as they are</source>
        <translation>Geänderte Dateien übernehmen, wie sie sind</translation>
    </message>
    <message>
        <source>Checking %1...</source>
        <translation>%1 wird geprüft...</translation>
    </message>
    <message>
        <source>Checking the files...</source>
        <translation>Die Dateien werden geprüft...</translation>
    </message>
    <message>
        <source>Working out what would change...</source>
        <translation>Es wird ermittelt, was sich ändern würde...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Restoring the original files...</source>
        <translation>Die Originaldateien werden wiederhergestellt...</translation>
    </message>
    <message>
        <source>Adopt</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Take the files as they are</source>
        <translation>Die Dateien nehmen, wie sie sind</translation>
    </message>
    <message>
        <source>Adopting the changed files...</source>
        <translation>Die geänderten Dateien werden übernommen...</translation>
    </message>
    <message>
        <source>Open another game folder...</source>
        <translation>Anderen Spielordner öffnen...</translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation>Menüleiste</translation>
    </message>
    <message>
        <source>&amp;Game</source>
        <translation>&amp;Spiel</translation>
    </message>
    <message>
        <source>&amp;Mod</source>
        <translation>&amp;Mod</translation>
    </message>
    <message>
        <source>&amp;Patch</source>
        <translation>&amp;Patchen</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>&amp;UnPatch</source>
        <translation>&amp;Entpatchen</translation>
    </message>
    <message>
        <source>Ctrl+Shift+P</source>
        <translation>Ctrl+Shift+P</translation>
    </message>
    <message>
        <source>Pre&amp;view Changes...</source>
        <translation>Änderungen an&amp;sehen...</translation>
    </message>
    <message>
        <source>Ctrl+Shift+D</source>
        <translation>Ctrl+Shift+D</translation>
    </message>
    <message>
        <source>&amp;Check This Mod</source>
        <translation>Diesen Mod &amp;prüfen</translation>
    </message>
    <message>
        <source>&amp;Load Mod Editor</source>
        <translation>Mod-&amp;Editor öffnen</translation>
    </message>
    <message>
        <source>Ctrl+Shift+E</source>
        <translation>Ctrl+Shift+E</translation>
    </message>
    <message>
        <source>Hi&amp;story</source>
        <translation>&amp;Verlauf</translation>
    </message>
    <message>
        <source>Show &amp;History</source>
        <translation>&amp;Verlauf anzeigen</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>&amp;Verify Files</source>
        <translation>Dateien &amp;überprüfen</translation>
    </message>
    <message>
        <source>&amp;Restore Original Files...</source>
        <translation>Original&amp;dateien wiederherstellen...</translation>
    </message>
    <message>
        <source>&amp;Adopt Outside Changes...</source>
        <translation>Äußere Änderungen &amp;übernehmen...</translation>
    </message>
    <message>
        <source>&amp;Take Files As They Are...</source>
        <translation>Dateien &amp;nehmen, wie sie sind...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Manual</source>
        <translation>&amp;Handbuch</translation>
    </message>
    <message>
        <source>&amp;About Quorrin&apos;s Mod Manager</source>
        <translation>&amp;Über Quorrin&apos;s Mod Manager</translation>
    </message>
    <message>
        <source>About Quorrin&apos;s Mod Manager</source>
        <translation>Über Quorrin&apos;s Mod Manager</translation>
    </message>
    <message>
        <source>What the last command did</source>
        <translation>Was der letzte Befehl getan hat</translation>
    </message>
    <message>
        <source>&amp;Open Game Folder...</source>
        <translation>Spielordner ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>&amp;Add Mods...</source>
        <translation>Mods &amp;hinzufügen...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>The manual could not be opened. It is README.md of the program, and the manual page: man quorrins-mod-manager</source>
        <translation>Das Handbuch konnte nicht geöffnet werden. Es ist README.md des Programms und die Handbuchseite: man quorrins-mod-manager</translation>
    </message>
    <message>
        <source>Quorrin&apos;s Mod Manager<byte value="xd"/>
Version %1<byte value="xd"/>
<byte value="xd"/>
Installs and removes mods that change a game&apos;s text files.</source>
        <translation>Quorrin&apos;s Mod Manager<byte value="xd"/>
Version %1<byte value="xd"/>
<byte value="xd"/>
Installiert und entfernt Mods, die die Textdateien eines Spiels ändern.</translation>
    </message>
    <message>
        <source>Nothing was changed.</source>
        <translation>Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>Patched %1.</source>
        <translation>%1 gepatcht.</translation>
    </message>
    <message>
        <source>Unpatched %1.</source>
        <translation>%1 entpatcht.</translation>
    </message>
    <message>
        <source>Patched %1: 1 file changed.</source>
        <translation>%1 gepatcht: 1 Datei geändert.</translation>
    </message>
    <message>
        <source>Unpatched %1: 1 file changed.</source>
        <translation>%1 entpatcht: 1 Datei geändert.</translation>
    </message>
    <message>
        <source>Patched %1: %2 files changed.</source>
        <translation>%1 gepatcht: %2 Dateien geändert.</translation>
    </message>
    <message>
        <source>Unpatched %1: %2 files changed.</source>
        <translation>%1 entpatcht: %2 Dateien geändert.</translation>
    </message>
    <message>
        <source> Some edits could not be undone.</source>
        <translation> Einige Änderungen ließen sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>%1 would change 1 file.</source>
        <translation>%1 würde 1 Datei ändern.</translation>
    </message>
    <message>
        <source>%1 would change %2 files.</source>
        <translation>%1 würde %2 Dateien ändern.</translation>
    </message>
    <message>
        <source>Preview of %1: %2</source>
        <translation>Vorschau von %1: %2</translation>
    </message>
</context>
<context>
    <name>qmm::ManagerSession</name>
    <message>
        <source>The folder %1 has no folder Mods yet. The manager keeps its files and the mods there.</source>
        <translation>Der Ordner %1 hat noch keinen Ordner Mods. Dort bewahrt der Manager seine Dateien und die Mods auf.</translation>
    </message>
    <message>
        <source>Make the folder Mods in it now?</source>
        <translation>Den Ordner Mods jetzt darin anlegen?</translation>
    </message>
</context>
<context>
    <name>qmm::ModMaker</name>
    <message>
        <source>Quorrin&apos;s Mod Maker</source>
        <translation>Quorrin&apos;s Mod Maker</translation>
    </message>
    <message>
        <source>Mod Infomation and Function Edit</source>
        <translation>Mod-Informationen und Funktionen bearbeiten</translation>
    </message>
    <message>
        <source>What the last save did</source>
        <translation>Was das letzte Speichern getan hat</translation>
    </message>
    <message>
        <source>Mod Infomation</source>
        <translation>Mod-Informationen</translation>
    </message>
    <message>
        <source>Mod Name :</source>
        <translation>Mod-Name :</translation>
    </message>
    <message>
        <source>Mod Description :</source>
        <translation>Mod-Beschreibung :</translation>
    </message>
    <message>
        <source>Mod Location :</source>
        <translation>Speicherort des Mods :</translation>
    </message>
    <message>
        <source>Select Mod</source>
        <translation>Mod wählen</translation>
    </message>
    <message>
        <source>New Mod (Clear All)</source>
        <translation>Neuer Mod (alles leeren)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Close The Mod Editor Window</source>
        <translation>Mod-Editor schließen</translation>
    </message>
    <message>
        <source>Function Edit</source>
        <translation>Funktionen bearbeiten</translation>
    </message>
    <message>
        <source>Mod Functions :</source>
        <translation>Funktionen des Mods :</translation>
    </message>
    <message>
        <source>Add Function</source>
        <translation>Neue Funktion</translation>
    </message>
    <message>
        <source>Del Function</source>
        <translation>Funktion weg</translation>
    </message>
    <message>
        <source>File To Edit :</source>
        <translation>Zu ändernde Datei :</translation>
    </message>
    <message>
        <source>Currently Editing :</source>
        <translation>In Bearbeitung :</translation>
    </message>
    <message>
        <source>Function Type :</source>
        <translation>Funktionstyp :</translation>
    </message>
    <message>
        <source>Original Text :</source>
        <translation>Originaltext :</translation>
    </message>
    <message>
        <source>Custom Text :</source>
        <translation>Eigener Text :</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>Choose the file to edit in the game folder (%1)</source>
        <translation>Die zu ändernde Datei im Spielordner wählen (%1)</translation>
    </message>
    <message>
        <source>Not added yet</source>
        <translation>Noch nicht eingebaut</translation>
    </message>
    <message>
        <source>New Mod</source>
        <translation>Neuer Mod</translation>
    </message>
    <message>
        <source>Save Mod</source>
        <translation>Mod speichern</translation>
    </message>
    <message>
        <source>Saved %1.</source>
        <translation>%1 gespeichert.</translation>
    </message>
    <message>
        <source>Mod definitions (*.txt)</source>
        <translation>Mod-Definitionen (*.txt)</translation>
    </message>
    <message>
        <source>the new mod</source>
        <translation>den neuen Mod</translation>
    </message>
    <message>
        <source>%1 is not in the game folder %2. A mod changes files below the game folder only.</source>
        <translation>%1 liegt nicht im Spielordner %2. Ein Mod ändert nur Dateien unterhalb des Spielordners.</translation>
    </message>
    <message>
        <source>The mod is saved, but it cannot be added to the mod list.</source>
        <translation>Der Mod ist gespeichert, kann aber nicht in die Mod-Liste aufgenommen werden.</translation>
    </message>
    <message>
        <source>The mod list does not have &quot;%1&quot;. Add it to the mod list?</source>
        <translation>Die Mod-Liste enthält „%1“ nicht. In die Mod-Liste aufnehmen?</translation>
    </message>
</context>
<context>
    <name>qmm::PreviewWindow</name>
    <message>
        <source>What the change would do</source>
        <translation>Was die Änderung tun würde</translation>
    </message>
    <message>
        <source>The changes to the files</source>
        <translation>Die Änderungen an den Dateien</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>No file would change.</source>
        <translation>Keine Datei würde sich ändern.</translation>
    </message>
</context>
<context>
    <name>qmm::Prompts</name>
    <message>
        <source>Save changes to %1?</source>
        <translation>Änderungen an %1 speichern?</translation>
    </message>
    <message>
        <source>Your changes will be lost if you do not save them.</source>
        <translation>Ihre Änderungen gehen verloren, wenn Sie sie nicht speichern.</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Open Game Folder</source>
        <translation>Spielordner öffnen</translation>
    </message>
</context>
<context>
    <name>qmm::ReportDialog</name>
    <message>
        <source>Report</source>
        <translation>Bericht</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
</context>
<context>
    <name>qmm::Welcome</name>
    <message>
        <source>Welcome to Quorrin&apos;s Mod Manager</source>
        <translation>Willkommen bei Quorrin&apos;s Mod Manager</translation>
    </message>
    <message>
        <source>Quorrin&apos;s Mod Manager installs mods into a game folder.</source>
        <translation>Quorrin&apos;s Mod Manager installiert Mods in einen Spielordner.</translation>
    </message>
    <message>
        <source>The game folder is the folder the mods&apos; file paths start from, usually the folder the game is installed in. The manager keeps its files and the mods in the folder Mods inside it, and offers to make that folder if it is missing.

Choose the game folder to start. The manager remembers it for the next time.</source>
        <translation>Der Spielordner ist der Ordner, von dem aus die Dateipfade der Mods beginnen, meist der Ordner, in dem das Spiel installiert ist. Der Manager bewahrt seine Dateien und die Mods im Ordner Mods darin auf und bietet an, diesen Ordner anzulegen, wenn er fehlt.

Wählen Sie zum Start den Spielordner. Der Manager merkt ihn sich für das nächste Mal.</translation>
    </message>
    <message>
        <source>&amp;Choose Game Folder...</source>
        <translation>Spielordner &amp;wählen...</translation>
    </message>
</context>
</TS>
