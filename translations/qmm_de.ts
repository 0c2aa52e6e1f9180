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
    <name>qmm::FileFilters</name>
    <message>
        <source>All Files (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Mods and archives (*.txt;*.zip;*.7z)</source>
        <translation>Mods und Archive (*.txt;*.zip;*.7z)</translation>
    </message>
    <message>
        <source>Profile exports (*.qmmprofile)</source>
        <translation>Profil-Exporte (*.qmmprofile)</translation>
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
    <name>qmm::LibraryModel</name>
    <message>
        <source>Apply installs it</source>
        <translation>Anwenden installiert ihn</translation>
    </message>
    <message>
        <source>Apply takes it out</source>
        <translation>Anwenden nimmt ihn heraus</translation>
    </message>
    <message>
        <source>no name: a blank or comment line of the mod list</source>
        <translation>kein Name: eine leere oder Kommentarzeile der Mod-Liste</translation>
    </message>
    <message>
        <source>not in the mod list</source>
        <translation>nicht in der Mod-Liste</translation>
    </message>
    <message>
        <source>listed more than once</source>
        <translation>mehr als einmal aufgeführt</translation>
    </message>
    <message>
        <source>no definition file</source>
        <translation>keine Definitionsdatei</translation>
    </message>
    <message>
        <source>definition changed since it was patched</source>
        <translation>Definition seit dem Patchen geändert</translation>
    </message>
    <message>
        <source>definition cannot be read: %1</source>
        <translation>Definition nicht lesbar: %1</translation>
    </message>
    <message>
        <source>patched before the change history followed it</source>
        <translation>gepatcht, bevor der Änderungsverlauf ihn verfolgte</translation>
    </message>
    <message>
        <source>checked</source>
        <translation>angehakt</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>nicht angehakt</translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>(kein Name)</translation>
    </message>
    <message>
        <source>On</source>
        <translation>An</translation>
    </message>
    <message>
        <source>Installed, or to be installed by Apply</source>
        <translation>Installiert oder von Anwenden zu installieren</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Reihenfolge</translation>
    </message>
    <message>
        <source>Place in the load order</source>
        <translation>Platz in der Ladereihenfolge</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>The files the mod changes</source>
        <translation>Die Dateien, die der Mod ändert</translation>
    </message>
    <message>
        <source>Conflicts</source>
        <translation>Konflikte</translation>
    </message>
    <message>
        <source>Mods whose order with this one changes a file</source>
        <translation>Mods, deren Reihenfolge mit diesem eine Datei ändert</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
</context>
<context>
    <name>qmm::LibraryWindow</name>
    <message>
        <source>Mod Library - %1</source>
        <translation>Mod-Bibliothek - %1</translation>
    </message>
    <message>
        <source>Mod Library</source>
        <translation>Mod-Bibliothek</translation>
    </message>
    <message>
        <source>Every mod of the game folder: check the ones to install and press Apply; drag installed mods to change the load order</source>
        <translation>Jeder Mod des Spielordners: Haken Sie die zu installierenden an und drücken Sie Anwenden; ziehen Sie installierte Mods, um die Ladereihenfolge zu ändern</translation>
    </message>
    <message>
        <source>&amp;Profile:</source>
        <translation>&amp;Profil:</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>The saved sets of mods; Switch makes one installed</source>
        <translation>Die gespeicherten Mod-Sammlungen; Wechseln installiert eine davon</translation>
    </message>
    <message>
        <source>S&amp;witch...</source>
        <translation>&amp;Wechseln...</translation>
    </message>
    <message>
        <source>Shows what switching to the profile changes, then asks</source>
        <translation>Zeigt, was der Wechsel zum Profil ändert, und fragt dann</translation>
    </message>
    <message>
        <source>&amp;Save As...</source>
        <translation>&amp;Speichern unter...</translation>
    </message>
    <message>
        <source>Saves the installed mods, in their order, as a profile</source>
        <translation>Speichert die installierten Mods in ihrer Reihenfolge als Profil</translation>
    </message>
    <message>
        <source>De&amp;lete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Deletes the profile</source>
        <translation>Löscht das Profil</translation>
    </message>
    <message>
        <source>E&amp;xport...</source>
        <translation>E&amp;xportieren...</translation>
    </message>
    <message>
        <source>Writes the profile with its mods&apos; definitions into one file</source>
        <translation>Schreibt das Profil mit den Definitionen seiner Mods in eine Datei</translation>
    </message>
    <message>
        <source>&amp;Import...</source>
        <translation>&amp;Importieren...</translation>
    </message>
    <message>
        <source>Adds a profile export&apos;s mods and its profile</source>
        <translation>Fügt die Mods eines Profil-Exports und sein Profil hinzu</translation>
    </message>
    <message>
        <source>&amp;Filter:</source>
        <translation>&amp;Filter:</translation>
    </message>
    <message>
        <source>Name or description</source>
        <translation>Name oder Beschreibung</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Shows only the mods whose name or description holds the text, as you type</source>
        <translation>Zeigt beim Tippen nur die Mods, deren Name oder Beschreibung den Text enthält</translation>
    </message>
    <message>
        <source>Mods</source>
        <translation>Mods</translation>
    </message>
    <message>
        <source>Space checks or unchecks a mod; Ctrl+Up and Ctrl+Down move an installed mod in the load order</source>
        <translation>Leertaste hakt einen Mod an oder ab; Strg+Auf und Strg+Ab verschieben einen installierten Mod in der Ladereihenfolge</translation>
    </message>
    <message>
        <source>On</source>
        <translation>An</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Reihenfolge</translation>
    </message>
    <message>
        <source>Description of the selected mod</source>
        <translation>Beschreibung des gewählten Mods</translation>
    </message>
    <message>
        <source>Pre&amp;view first</source>
        <translation>&amp;Vorschau zuerst</translation>
    </message>
    <message>
        <source>Preview first</source>
        <translation>Vorschau zuerst</translation>
    </message>
    <message>
        <source>Apply shows what it would change in the files before it changes them</source>
        <translation>Anwenden zeigt, was es an den Dateien ändern würde, bevor es sie ändert</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Anwenden</translation>
    </message>
    <message>
        <source>Makes the checked mods the installed ones, as one change (Ctrl+Return)</source>
        <translation>Macht die angehakten Mods zu den installierten, in einer Änderung (Strg+Eingabe)</translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>Puts every checkbox back to what is installed</source>
        <translation>Setzt jeden Haken auf das zurück, was installiert ist</translation>
    </message>
    <message>
        <source>Move &amp;Up</source>
        <translation>Nach &amp;oben</translation>
    </message>
    <message>
        <source>Moves the selected mod one place earlier in the load order (Ctrl+Up)</source>
        <translation>Verschiebt den gewählten Mod in der Ladereihenfolge einen Platz nach vorn (Strg+Auf)</translation>
    </message>
    <message>
        <source>Move &amp;Down</source>
        <translation>Nach &amp;unten</translation>
    </message>
    <message>
        <source>Moves the selected mod one place later in the load order (Ctrl+Down)</source>
        <translation>Verschiebt den gewählten Mod in der Ladereihenfolge einen Platz nach hinten (Strg+Ab)</translation>
    </message>
    <message>
        <source>U&amp;ndo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>Puts the installed mods back as they were before the last change (Ctrl+Z)</source>
        <translation>Stellt die installierten Mods wieder her, wie sie vor der letzten Änderung waren (Strg+Z)</translation>
    </message>
    <message>
        <source>Red&amp;o</source>
        <translation>Wie&amp;derholen</translation>
    </message>
    <message>
        <source>Goes forward again to where the last undo came from (Ctrl+Shift+Z)</source>
        <translation>Geht wieder dorthin vor, woher das letzte Rückgängig kam (Strg+Umschalt+Z)</translation>
    </message>
    <message>
        <source>Add &amp;Mods...</source>
        <translation>&amp;Mods hinzufügen...</translation>
    </message>
    <message>
        <source>Adds mod definition files or .zip or .7z archives, as a drop does</source>
        <translation>Fügt Mod-Definitionsdateien oder .zip- oder .7z-Archive hinzu, wie ein Ablegen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
    <message>
        <source>Closes the library</source>
        <translation>Schließt die Bibliothek</translation>
    </message>
    <message>
        <source>What the last change did</source>
        <translation>Was die letzte Änderung getan hat</translation>
    </message>
    <message>
        <source>Ctrl+Up</source>
        <translation>Ctrl+Up</translation>
    </message>
    <message>
        <source>Ctrl+Down</source>
        <translation>Ctrl+Down</translation>
    </message>
    <message>
        <source>Ctrl+Return</source>
        <translation>Ctrl+Return</translation>
    </message>
    <message>
        <source>Ctrl+Shift+Z</source>
        <translation>Ctrl+Shift+Z</translation>
    </message>
    <message>
        <source>Nothing was changed.</source>
        <translation>Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>Working out what would change...</source>
        <translation>Es wird ermittelt, was sich ändern würde...</translation>
    </message>
    <message>
        <source>%1...</source>
        <translation>%1...</translation>
    </message>
    <message>
        <source>Preview of Apply</source>
        <translation>Vorschau von Anwenden</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Applying...</source>
        <translation>Wird angewendet...</translation>
    </message>
    <message>
        <source>Moving %1...</source>
        <translation>%1 wird verschoben...</translation>
    </message>
    <message>
        <source>Undoing...</source>
        <translation>Wird rückgängig gemacht...</translation>
    </message>
    <message>
        <source>Redoing...</source>
        <translation>Wird wiederholt...</translation>
    </message>
    <message>
        <source>Switch to the profile %1</source>
        <translation>Zum Profil %1 wechseln</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Wechseln</translation>
    </message>
    <message>
        <source>Save Profile As</source>
        <translation>Profil speichern unter</translation>
    </message>
    <message>
        <source>Name of the profile of the installed mods:</source>
        <translation>Name des Profils der installierten Mods:</translation>
    </message>
    <message>
        <source>The profile %1 is there already. Save over it?</source>
        <translation>Das Profil %1 gibt es schon. Überschreiben?</translation>
    </message>
    <message>
        <source>Saving the profile...</source>
        <translation>Das Profil wird gespeichert...</translation>
    </message>
    <message>
        <source>Delete the profile %1?</source>
        <translation>Das Profil %1 löschen?</translation>
    </message>
    <message>
        <source>Deleting the profile...</source>
        <translation>Das Profil wird gelöscht...</translation>
    </message>
    <message>
        <source>Export Profile</source>
        <translation>Profil exportieren</translation>
    </message>
    <message>
        <source>Exporting the profile...</source>
        <translation>Das Profil wird exportiert...</translation>
    </message>
    <message>
        <source>Importing the profile...</source>
        <translation>Das Profil wird importiert...</translation>
    </message>
    <message>
        <source>Adding mods...</source>
        <translation>Mods werden hinzugefügt...</translation>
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
    <message>
        <source>Li&amp;brary...</source>
        <translation>&amp;Bibliothek...</translation>
    </message>
    <message>
        <source>Ctrl+L</source>
        <translation>Ctrl+L</translation>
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
