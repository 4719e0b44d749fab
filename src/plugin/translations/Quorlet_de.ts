<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QObject</name>
    <message>
        <source>example</source>
        <translation>Beispiel</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>This file is used by SDK to show image for example inside Welcome screen.
It is not the part of the example.</source>
        <translation>Diese Datei verwendet das SDK, um das Bild des Beispiels auf der Willkommensseite anzuzeigen.
Sie ist nicht Teil des Beispiels.</translation>
    </message>
    <message>
        <source>Network error: %1</source>
        <translation>Netzwerkfehler: %1</translation>
    </message>
    <message>
        <source>Unable to cast repository from: %1</source>
        <translation>Sender kann nicht in ein Repository umgewandelt werden: %1</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::ApiClient</name>
    <message>
        <source>Repository error: group id not found - unable to fetch examples</source>
        <translation>Repository-Fehler: Gruppen-ID nicht gefunden - Beispiele können nicht abgerufen werden</translation>
    </message>
    <message>
        <source>Fetch examples</source>
        <translation>Beispiele werden abgerufen</translation>
    </message>
    <message>
        <source>Downloading example: %1</source>
        <translation>Beispiel wird heruntergeladen: %1</translation>
    </message>
    <message>
        <source>Unable to download image: %1</source>
        <translation>Bild kann nicht heruntergeladen werden: %1</translation>
    </message>
    <message>
        <source>Searching examples</source>
        <translation>Beispiele werden gesucht</translation>
    </message>
    <message>
        <source>Search error: request return null object</source>
        <translation>Suchfehler: Die Anfrage lieferte ein leeres Objekt</translation>
    </message>
    <message>
        <source>Search error: request return wrong data - no id field</source>
        <translation>Suchfehler: Die Anfrage lieferte ungültige Daten - kein Feld „id“</translation>
    </message>
    <message>
        <source>API client is ready</source>
        <translation>API-Client ist bereit</translation>
    </message>
    <message>
        <source>Fetch error: request return null object</source>
        <translation>Abruffehler: Die Anfrage lieferte ein leeres Objekt</translation>
    </message>
    <message>
        <source>Fetch error: request return wrong data - no projects field</source>
        <translation>Abruffehler: Die Anfrage lieferte ungültige Daten - kein Feld „projects“</translation>
    </message>
    <message>
        <source>Fetch error: page %1 of the group&apos;s projects not received</source>
        <translation>Abruffehler: Seite %1 der Projekte der Gruppe nicht erhalten</translation>
    </message>
    <message>
        <source>Unable to save the archive of example %1: %2</source>
        <translation>Das Archiv des Beispiels %1 kann nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>cannot create a file in %1</source>
        <translation>in %1 kann keine Datei angelegt werden</translation>
    </message>
    <message>
        <source>No answer from %1 for %2 s</source>
        <translation>Keine Antwort von %1 seit %2 s</translation>
    </message>
    <message>
        <source>page %1 holds no project that was not listed before</source>
        <translation>Seite %1 enthält kein Projekt, das nicht schon aufgeführt war</translation>
    </message>
    <message>
        <source>page %1 names &quot;%2&quot; as the next page, which is not a page number</source>
        <translation>Seite %1 nennt &quot;%2&quot; als nächste Seite, was keine Seitenzahl ist</translation>
    </message>
    <message>
        <source>page %1 names page %2 as the next page, which is not after it</source>
        <translation>Seite %1 nennt Seite %2 als nächste Seite, die nicht nach ihr kommt</translation>
    </message>
    <message>
        <source>a group is listed with at most %1 pages</source>
        <translation>eine Gruppe wird mit höchstens %1 Seiten aufgeführt</translation>
    </message>
    <message>
        <source>The listing of group %1 was cut after %2 pages: %3</source>
        <translation>Die Liste der Gruppe %1 wurde nach %2 Seiten abgebrochen: %3</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>The archive of example %1 arrived at less than %2: its download is given up</source>
        <translation>Das Archiv des Beispiels %1 kam mit weniger als %2 an: Der Download wird aufgegeben</translation>
    </message>
    <message>
        <source>The archive of example %1 arrives at less than %2: it is downloaded again later</source>
        <translation>Das Archiv des Beispiels %1 kommt mit weniger als %2 an: Es wird später erneut heruntergeladen</translation>
    </message>
    <message>
        <source>the pages of a group may take at most %1 in all</source>
        <translation>die Seiten einer Gruppe dürfen zusammen höchstens %1 belegen</translation>
    </message>
    <message>
        <source>a group is listed with at most %1 projects</source>
        <translation>eine Gruppe wird mit höchstens %1 Projekten aufgeführt</translation>
    </message>
    <message>
        <source>The answer of %1 did not come whole within %2 s</source>
        <translation>Die Antwort von %1 kam nicht innerhalb von %2 s vollständig an</translation>
    </message>
    <message>
        <source>The avatar of example %1 is not used: its image of %2 × %3 pixels has more than %4 million</source>
        <translation>Das Avatarbild des Beispiels %1 wird nicht verwendet: sein Bild von %2 × %3 Pixeln hat mehr als %4 Millionen</translation>
    </message>
    <message>
        <source>Search error: no group found has the path %1</source>
        <translation>Suchfehler: Keine gefundene Gruppe hat den Pfad %1</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::ArchiveCheck</name>
    <message>
        <source>The member &quot;%1&quot; leaves the destination folder.</source>
        <translation>Der Eintrag &quot;%1&quot; verlässt den Zielordner.</translation>
    </message>
    <message>
        <source>The member &quot;%1&quot; would replace the destination folder.</source>
        <translation>Der Eintrag &quot;%1&quot; würde den Zielordner ersetzen.</translation>
    </message>
    <message>
        <source>The member &quot;%1&quot; is not inside the archive&apos;s folder.</source>
        <translation>Der Eintrag &quot;%1&quot; liegt nicht im Ordner des Archivs.</translation>
    </message>
    <message>
        <source>The archive holds no folder.</source>
        <translation>Das Archiv enthält keinen Ordner.</translation>
    </message>
    <message>
        <source>The archive holds more than one top-level folder.</source>
        <translation>Das Archiv enthält mehr als einen obersten Ordner.</translation>
    </message>
    <message>
        <source>The hard link &quot;%1&quot; points outside the archive.</source>
        <translation>Der harte Link &quot;%1&quot; zeigt aus dem Archiv heraus.</translation>
    </message>
    <message>
        <source>The symbolic link &quot;%1&quot; points outside the archive.</source>
        <translation>Der symbolische Link &quot;%1&quot; zeigt aus dem Archiv heraus.</translation>
    </message>
    <message>
        <source>The member &quot;%1&quot; is not a regular file, folder or link.</source>
        <translation>Der Eintrag &quot;%1&quot; ist weder eine gewöhnliche Datei noch ein Ordner oder Link.</translation>
    </message>
    <message>
        <source>Cannot read the archive: %1</source>
        <translation>Das Archiv kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The archive holds a member without a name.</source>
        <translation>Das Archiv enthält einen Eintrag ohne Namen.</translation>
    </message>
    <message>
        <source>The archive unpacks to more than %1, the most an example may take.</source>
        <translation>Das Archiv wird auf mehr als %1 entpackt, mehr als ein Beispiel belegen darf.</translation>
    </message>
    <message>
        <source>The archive needs more than %1, but %2 has only %3 free, of which %4 is kept free.</source>
        <translation>Das Archiv benötigt mehr als %1, aber auf %2 sind nur %3 frei, von denen %4 frei bleiben.</translation>
    </message>
    <message>
        <source>The archive lists more files and folders, or longer names, than an example may have: their list takes more than %1.</source>
        <translation>Das Archiv enthält mehr Dateien und Ordner oder längere Namen, als ein Beispiel haben darf: Ihre Liste belegt mehr als %1.</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::ArchiveRewriter</name>
    <message>
        <source>Cannot rewrite the archive.</source>
        <translation>Das Archiv kann nicht neu geschrieben werden.</translation>
    </message>
    <message>
        <source>Cannot read the archive: %1</source>
        <translation>Das Archiv kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::DownloadService</name>
    <message>
        <source>Unable to save settings: %1</source>
        <translation>Die Einstellungen konnten nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Skip downloading examples - unable to find repository for name: %1</source>
        <translation>Herunterladen der Beispiele übersprungen - kein Repository mit diesem Namen gefunden: %1</translation>
    </message>
    <message>
        <source>The data is not downloaded for example: %1</source>
        <translation>Die Daten des Beispiels wurden nicht heruntergeladen: %1</translation>
    </message>
    <message>
        <source>Skip saving example %1 - unable to find repository name for url: %2</source>
        <translation>Speichern des Beispiels %1 übersprungen - kein Repository-Name zur URL gefunden: %2</translation>
    </message>
    <message>
        <source>Skip saving example %1 - invalid example name: %2</source>
        <translation>Speichern des Beispiels %1 übersprungen - ungültiger Beispielname: %2</translation>
    </message>
    <message>
        <source>Unpacking example: %1</source>
        <translation>Beispiel wird entpackt: %1</translation>
    </message>
    <message>
        <source>Downloaded file is not an archive</source>
        <translation>Die heruntergeladene Datei ist kein Archiv</translation>
    </message>
    <message>
        <source>There was an error while unarchiving</source>
        <translation>Beim Entpacken ist ein Fehler aufgetreten</translation>
    </message>
    <message>
        <source>Skip downloading examples - unable to find repository for url: %1</source>
        <translation>Herunterladen der Beispiele übersprungen - kein Repository zur URL gefunden: %1</translation>
    </message>
    <message>
        <source>There was an error while creating example mainfest</source>
        <translation>Beim Erstellen des Beispiel-Manifests ist ein Fehler aufgetreten</translation>
    </message>
    <message>
        <source>API client is not ready - restarting</source>
        <translation>API-Client ist nicht bereit - Neustart</translation>
    </message>
    <message>
        <source>The example has no project file</source>
        <translation>Das Beispiel hat keine Projektdatei</translation>
    </message>
    <message>
        <source>Unable to save the manifest: %1</source>
        <translation>Das Manifest kann nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Skip saving example %1 - unable to save the archive: %2</source>
        <translation>Beispiel %1 wird nicht gespeichert - das Archiv kann nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Refusing to unpack example %1: %2</source>
        <translation>Beispiel %1 wird nicht entpackt: %2</translation>
    </message>
    <message>
        <source>Skip registering example %1 - another process keeps it locked</source>
        <translation>Beispiel %1 wird nicht registriert - ein anderer Prozess hält es gesperrt</translation>
    </message>
    <message>
        <source>There was an error while creating example mainfest: %1</source>
        <translation>Beim Erstellen des Beispiel-Manifests ist ein Fehler aufgetreten: %1</translation>
    </message>
    <message>
        <source>Unable to install example %1: cannot create %2</source>
        <translation>Beispiel %1 kann nicht installiert werden: %2 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Unable to install example %1: %2</source>
        <translation>Beispiel %1 kann nicht installiert werden: %2</translation>
    </message>
    <message>
        <source>Moved the changed copy of example %1 to the trash: %2</source>
        <translation>Die geänderte Kopie von Beispiel %1 wurde in den Papierkorb verschoben: %2</translation>
    </message>
    <message>
        <source>Unable to save the example&apos;s image: %1</source>
        <translation>Das Bild des Beispiels kann nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Installed example: %1</source>
        <translation>Beispiel installiert: %1</translation>
    </message>
    <message>
        <source>The download was stopped: the repository was restarted</source>
        <translation>Der Download wurde abgebrochen: Das Repository wurde neu gestartet</translation>
    </message>
    <message>
        <source>Examples cannot be installed: %1</source>
        <translation>Beispiele können nicht installiert werden: %1</translation>
    </message>
    <message>
        <source>Skip downloading example %1 - invalid example name: %2</source>
        <translation>Herunterladen des Beispiels %1 übersprungen - ungültiger Beispielname: %2</translation>
    </message>
    <message>
        <source>Skip saving example %1: %2</source>
        <translation>Speichern des Beispiels %1 übersprungen: %2</translation>
    </message>
    <message>
        <source>Example %1 is up to date</source>
        <translation>Das Beispiel %1 ist aktuell</translation>
    </message>
    <message>
        <source>An update is available, but these examples were changed here and were left as they are: %1. To replace one, select it and press Update Now; its changed copy goes to the trash.</source>
        <translation>Eine Aktualisierung ist verfügbar, aber diese Beispiele wurden hier geändert und so belassen: %1. Um eines zu ersetzen, wählen Sie es aus und klicken Sie auf „Jetzt aktualisieren“; seine geänderte Kopie kommt in den Papierkorb.</translation>
    </message>
    <message>
        <source>Update check: %1 updated, %2 new, %3 changed here, %4 up to date, %5 failed</source>
        <translation>Prüfung auf Aktualisierungen: %1 aktualisiert, %2 neu, %3 hier geändert, %4 aktuell, %5 fehlgeschlagen</translation>
    </message>
    <message>
        <source>%1 The installed copy was moved to the trash: %2</source>
        <translation>%1 Die installierte Kopie wurde in den Papierkorb verschoben: %2</translation>
    </message>
    <message>
        <source>Skip downloading example %1 - the repository does not list it any more</source>
        <translation>Herunterladen des Beispiels %1 übersprungen - das Repository führt es nicht mehr auf</translation>
    </message>
    <message>
        <source>Example %1 was changed here and was left as it is: the update replaces it once you agree that the changed copy goes to the trash.</source>
        <translation>Das Beispiel %1 wurde hier geändert und so belassen: Die Aktualisierung ersetzt es, sobald Sie zustimmen, dass die geänderte Kopie in den Papierkorb kommt.</translation>
    </message>
    <message>
        <source>the settings cannot be saved to %1</source>
        <translation>die Einstellungen können nicht in %1 gespeichert werden</translation>
    </message>
    <message>
        <source>The server did not answer the requests for the examples&apos; commits in time: their archives were downloaded instead</source>
        <translation>Der Server hat die Anfragen nach den Commits der Beispiele nicht rechtzeitig beantwortet: stattdessen wurden ihre Archive heruntergeladen</translation>
    </message>
    <message numerus="yes">
        <source>Example %1 was left as it is: its update changed %n files that were changed here too. Update Now asks which versions to keep.</source>
        <translation>
            <numerusform>Das Beispiel %1 wurde so belassen: Seine Aktualisierung ändert %n Datei, die auch hier geändert wurde. „Jetzt aktualisieren“ fragt, welche Fassungen bleiben.</numerusform>
            <numerusform>Das Beispiel %1 wurde so belassen: Seine Aktualisierung ändert %n Dateien, die auch hier geändert wurden. „Jetzt aktualisieren“ fragt, welche Fassungen bleiben.</numerusform>
        </translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message numerus="yes">
        <source>Cancelled the installs of %n example(s)</source>
        <translation>
            <numerusform>Die Installation von %n Beispiel wurde abgebrochen</numerusform>
            <numerusform>Die Installationen von %n Beispielen wurden abgebrochen</numerusform>
        </translation>
    </message>
    <message>
        <source>The install of example %1 was cancelled</source>
        <translation>Die Installation des Beispiels %1 wurde abgebrochen</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::ExampleFolder</name>
    <message>
        <source>The trash cannot be used here.</source>
        <translation>Der Papierkorb kann hier nicht verwendet werden.</translation>
    </message>
    <message>
        <source>Cannot move the new copy to %1.</source>
        <translation>Die neue Kopie kann nicht nach %1 verschoben werden.</translation>
    </message>
    <message>
        <source>%1 is not a folder; it was left as it is.</source>
        <translation>%1 ist kein Ordner; es wurde belassen, wie es ist.</translation>
    </message>
    <message>
        <source>The installed copy %1 holds changes and cannot be moved to the trash (%2); it was left as it is.</source>
        <translation>Die installierte Kopie %1 enthält Änderungen und kann nicht in den Papierkorb verschoben werden (%2); sie wurde belassen, wie sie ist.</translation>
    </message>
    <message>
        <source>Cannot move the installed copy %1 aside.</source>
        <translation>Die installierte Kopie %1 kann nicht beiseitegelegt werden.</translation>
    </message>
    <message>
        <source>Cannot move the new copy to %1, nor the installed copy back from %2.</source>
        <translation>Die neue Kopie kann nicht nach %1 verschoben werden und die installierte Kopie nicht aus %2 zurück.</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::ExamplesDialog</name>
    <message>
        <source>Select Examples to Install</source>
        <translation>Zu installierende Beispiele auswählen</translation>
    </message>
    <message>
        <source>Filter examples</source>
        <translation>Beispiele filtern</translation>
    </message>
    <message>
        <source>&lt;table&gt;&lt;tbody&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Name:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%1&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Description:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%2&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Updated:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%3&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Location:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%4&lt;/td&gt;&lt;/tr&gt;&lt;/tbody&gt;&lt;/table&gt;</source>
        <translation>&lt;table&gt;&lt;tbody&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Name:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%1&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Beschreibung:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%2&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Aktualisiert:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%3&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Adresse:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%4&lt;/td&gt;&lt;/tr&gt;&lt;/tbody&gt;&lt;/table&gt;</translation>
    </message>
    <message>
        <source>&amp;Filter:</source>
        <translation>&amp;Filtern:</translation>
    </message>
    <message>
        <source>Title, folder or tag</source>
        <translation>Titel, Ordner oder Schlagwort</translation>
    </message>
    <message>
        <source>&amp;Select</source>
        <translation>&amp;Auswählen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>A&amp;bbrechen</translation>
    </message>
    <message>
        <source>This example is installed already.</source>
        <translation>Dieses Beispiel ist bereits installiert.</translation>
    </message>
    <message>
        <source>installed</source>
        <translation>installiert</translation>
    </message>
    <message>
        <source>This example is chosen for install already.</source>
        <translation>Dieses Beispiel ist bereits zur Installation ausgewählt.</translation>
    </message>
    <message>
        <source>chosen</source>
        <translation>ausgewählt</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::FolderName</name>
    <message>
        <source>The name is empty.</source>
        <translation>Der Name ist leer.</translation>
    </message>
    <message>
        <source>The name starts with a dot.</source>
        <translation>Der Name beginnt mit einem Punkt.</translation>
    </message>
    <message>
        <source>The name contains a path separator.</source>
        <translation>Der Name enthält ein Pfadtrennzeichen.</translation>
    </message>
    <message>
        <source>The name is longer than a folder name can be (%1 bytes).</source>
        <translation>Der Name ist länger, als ein Ordnername sein kann (%1 Bytes).</translation>
    </message>
    <message>
        <source>The name is that of the plug-in&apos;s own work folder.</source>
        <translation>Der Name ist der des eigenen Arbeitsordners des Plug-ins.</translation>
    </message>
    <message>
        <source>The name cannot be used for a folder on this system.</source>
        <translation>Der Name kann auf diesem System nicht für einen Ordner verwendet werden.</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::IdeAnnouncer</name>
    <message>
        <source>Updates of %1 were not installed, because these examples were changed here: %2</source>
        <translation>Aktualisierungen von %1 wurden nicht installiert, weil diese Beispiele hier geändert wurden: %2</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Move the changed copies to the trash and install the updates</source>
        <translation>Die geänderten Kopien in den Papierkorb verschieben und die Aktualisierungen installieren</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Show the examples of %1 in the options</source>
        <translation>Die Beispiele von %1 in den Einstellungen anzeigen</translation>
    </message>
    <message>
        <source>The examples of %1 cannot be listed: %2</source>
        <translation>Die Beispiele von %1 können nicht aufgelistet werden: %2</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>List the examples of %1 again</source>
        <translation>Die Beispiele von %1 erneut auflisten</translation>
    </message>
    <message>
        <source>The examples of %1 do not show on the Welcome screen: the repository has no entry among its example sets.</source>
        <translation>Die Beispiele von %1 erscheinen nicht auf dem Willkommensbildschirm: Das Repository hat keinen Eintrag unter dessen Beispielsammlungen.</translation>
    </message>
    <message>
        <source>Update Changed Examples</source>
        <translation>Geänderte Beispiele aktualisieren</translation>
    </message>
    <message>
        <source>The copies of %1 were changed here. Updating moves them to the trash first and installs the new ones.

Update them?</source>
        <translation>Die Kopien von %1 wurden hier geändert. Beim Aktualisieren werden sie zuerst in den Papierkorb verschoben und dann die neuen installiert.

Jetzt aktualisieren?</translation>
    </message>
    <message>
        <source>Add to Welcome Screen</source>
        <translation>Zum Willkommensbildschirm hinzufügen</translation>
    </message>
    <message>
        <source>Add %1 to the Welcome screen&apos;s example sets</source>
        <translation>%1 zu den Beispielsammlungen des Willkommensbildschirms hinzufügen</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::InstallRecord</name>
    <message>
        <source>%1 is not a folder.</source>
        <translation>%1 ist kein Ordner.</translation>
    </message>
    <message>
        <source>The record %1 is too large.</source>
        <translation>Der Eintrag %1 ist zu groß.</translation>
    </message>
    <message>
        <source>The record %1 cannot be read.</source>
        <translation>Der Eintrag %1 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Cannot create the folder of %1.</source>
        <translation>Der Ordner für %1 kann nicht erstellt werden.</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::MessageReporter</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: example %2 was not installed: %3</source>
        <translation>%1: Das Beispiel %2 wurde nicht installiert: %3</translation>
    </message>
    <message>
        <source>%1: moved example %2 to the trash: %3</source>
        <translation>%1: Das Beispiel %2 wurde in den Papierkorb verschoben: %3</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::OptionsWidget</name>
    <message>
        <source>Settings Not Saved</source>
        <translation>Einstellungen nicht gespeichert</translation>
    </message>
    <message>
        <source>The settings could not be written to %1. The changes hold until the IDE quits.</source>
        <translation>Die Einstellungen konnten nicht nach %1 geschrieben werden. Die Änderungen gelten, bis die IDE beendet wird.</translation>
    </message>
    <message>
        <source>Add or remove examples from selected repository</source>
        <translation>Beispiele des ausgewählten Repositorys hinzufügen oder entfernen</translation>
    </message>
    <message>
        <source>Installed Examples</source>
        <translation>Installierte Beispiele</translation>
    </message>
    <message>
        <source>Selected repository name</source>
        <translation>Name des ausgewählten Repositorys</translation>
    </message>
    <message>
        <source>Add examples from online repository</source>
        <translation>Beispiele aus dem Online-Repository hinzufügen</translation>
    </message>
    <message>
        <source>Remove selected installed examples</source>
        <translation>Ausgewählte installierte Beispiele entfernen</translation>
    </message>
    <message>
        <source>List of installed examples</source>
        <translation>Liste der installierten Beispiele</translation>
    </message>
    <message>
        <source>Filter examples</source>
        <translation>Beispiele filtern</translation>
    </message>
    <message>
        <source>Online Updates</source>
        <translation>Online-Aktualisierungen</translation>
    </message>
    <message>
        <source>Timeout for checking example updates and downloading new examples.
Set 0 to disable automatic updates.</source>
        <translation>Abstand, in dem nach Aktualisierungen der Beispiele gesucht wird und neue Beispiele heruntergeladen werden.
Der Wert 0 schaltet automatische Aktualisierungen ab.</translation>
    </message>
    <message>
        <source>&lt;table&gt;&lt;tbody&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Location:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%1&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Updated:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%2&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Status:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%3&lt;/td&gt;&lt;/tr&gt;&lt;/tbody&gt;&lt;/table&gt;</source>
        <translation>&lt;table&gt;&lt;tbody&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Speicherort:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%1&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Aktualisiert:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%2&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Status:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%3&lt;/td&gt;&lt;/tr&gt;&lt;/tbody&gt;&lt;/table&gt;</translation>
    </message>
    <message>
        <source>&lt;table&gt;&lt;tbody&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Folder:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%1&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Link:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%2&lt;/td&gt;&lt;/tr&gt;&lt;/tbody&gt;&lt;/table&gt;</source>
        <translation>&lt;table&gt;&lt;tbody&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Ordner:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%1&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td style=&quot;width: 40%;&quot;&gt;Adresse:&amp;nbsp;&lt;/td&gt;&lt;td style=&quot;width: 60%;&quot;&gt;%2&lt;/td&gt;&lt;/tr&gt;&lt;/tbody&gt;&lt;/table&gt;</translation>
    </message>
    <message>
        <source>Updated</source>
        <translation>Aktuell</translation>
    </message>
    <message>
        <source>Update available</source>
        <translation>Aktualisierung verfügbar</translation>
    </message>
    <message>
        <source>Examples Not Found</source>
        <translation>Keine Beispiele gefunden</translation>
    </message>
    <message>
        <source>Examples Not Selected</source>
        <translation>Keine Beispiele ausgewählt</translation>
    </message>
    <message>
        <source>Select examples to remove, press Remove button, then press Apply button to apply changes.</source>
        <translation>Wählen Sie die zu entfernenden Beispiele aus, klicken Sie auf „Entfernen“ und dann auf „Anwenden“, um die Änderungen zu übernehmen.</translation>
    </message>
    <message>
        <source>Progress of the examples being installed</source>
        <translation>Fortschritt der Beispiele, die installiert werden</translation>
    </message>
    <message>
        <source>to be removed</source>
        <translation>zum Entfernen vorgemerkt</translation>
    </message>
    <message>
        <source>Removed when you apply the changes</source>
        <translation>Wird beim Übernehmen der Änderungen entfernt</translation>
    </message>
    <message>
        <source>unpacking...</source>
        <translation>wird entpackt...</translation>
    </message>
    <message>
        <source>installing... %1%</source>
        <translation>wird installiert... %1%</translation>
    </message>
    <message>
        <source>installing...</source>
        <translation>wird installiert...</translation>
    </message>
    <message>
        <source>installation failed</source>
        <translation>Installation fehlgeschlagen</translation>
    </message>
    <message>
        <source>Installation failed: %1</source>
        <translation>Installation fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>to be installed</source>
        <translation>zur Installation vorgemerkt</translation>
    </message>
    <message>
        <source>Installed when you apply the changes</source>
        <translation>Wird beim Übernehmen der Änderungen installiert</translation>
    </message>
    <message>
        <source>update available</source>
        <translation>Aktualisierung verfügbar</translation>
    </message>
    <message>
        <source>Examples available online: %1</source>
        <translation>Online verfügbare Beispiele: %1</translation>
    </message>
    <message>
        <source>Listing the examples of this repository...</source>
        <translation>Die Beispiele dieses Repositorys werden aufgelistet...</translation>
    </message>
    <message>
        <source>The address of the repository cannot be used: %1</source>
        <translation>Die Adresse des Repositorys ist nicht verwendbar: %1</translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be read.</source>
        <translation>Die Antwort des Servers konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Nothing to Update</source>
        <translation>Nichts zu aktualisieren</translation>
    </message>
    <message>
        <source>Example Not Removed</source>
        <translation>Beispiel nicht entfernt</translation>
    </message>
    <message>
        <source>The folder %1 could not be moved to the trash: %2 It was left as it is.</source>
        <translation>Der Ordner %1 konnte nicht in den Papierkorb verschoben werden: %2 Er wurde belassen, wie er ist.</translation>
    </message>
    <message>
        <source>The repository has not listed any examples yet.</source>
        <translation>Das Repository hat noch keine Beispiele aufgelistet.</translation>
    </message>
    <message>
        <source>&amp;Repository:</source>
        <translation>Beispiel-&amp;Repository:</translation>
    </message>
    <message>
        <source>&amp;Filter:</source>
        <translation>&amp;Filtern:</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>&amp;Hinzufügen...</translation>
    </message>
    <message>
        <source>Re&amp;move</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>Update &amp;Now</source>
        <translation>&amp;Jetzt aktualisieren</translation>
    </message>
    <message>
        <source>Automatic &amp;updates:</source>
        <translation>Automatisch a&amp;ktualisieren:</translation>
    </message>
    <message>
        <source>off</source>
        <translation>aus</translation>
    </message>
    <message>
        <source>every </source>
        <translation>alle </translation>
    </message>
    <message>
        <source>Title, folder or tag</source>
        <translation>Titel, Ordner oder Schlagwort</translation>
    </message>
    <message>
        <source>Remove Selected Examples</source>
        <translation>Ausgewählte Beispiele entfernen</translation>
    </message>
    <message>
        <source>Examples Listed</source>
        <translation>Beispiele aufgelistet</translation>
    </message>
    <message>
        <source>The examples of %1 are listed now: Add... offers them.</source>
        <translation>Die Beispiele von %1 sind jetzt aufgelistet: „Hinzufügen...“ bietet sie an.</translation>
    </message>
    <message>
        <source>Unpacking: %1</source>
        <translation>Wird entpackt: %1</translation>
    </message>
    <message>
        <source>Downloading: %1 (%p%), unpacking: %2</source>
        <translation>Wird heruntergeladen: %1 (%p%), wird entpackt: %2</translation>
    </message>
    <message>
        <source>Downloading: %1 (%p%)</source>
        <translation>Wird heruntergeladen: %1 (%p%)</translation>
    </message>
    <message numerus="yes">
        <source> day(s)</source>
        <translation>
            <numerusform> Tag</numerusform>
            <numerusform> Tage</numerusform>
        </translation>
    </message>
    <message>
        <source>Automatic updates are off.
Set a number of days to check for updates and new examples that often.</source>
        <translation>Automatische Aktualisierungen sind ausgeschaltet.
Geben Sie eine Anzahl Tage ein, um so oft nach Aktualisierungen und neuen Beispielen zu suchen.</translation>
    </message>
    <message>
        <source>The server of the repository cannot be reached.</source>
        <translation>Der Server des Repositorys ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>The server has no such group.</source>
        <translation>Der Server hat keine solche Gruppe.</translation>
    </message>
    <message>
        <source>The repository was configured after the IDE started.</source>
        <translation>Das Repository wurde nach dem Start der IDE eingerichtet.</translation>
    </message>
    <message>
        <source>The address of the repository cannot be used.</source>
        <translation>Die Adresse des Repositorys ist nicht verwendbar.</translation>
    </message>
    <message>
        <source>The examples of this repository are not listed yet.</source>
        <translation>Die Beispiele dieses Repositorys sind noch nicht aufgelistet.</translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>Removed: %1</source>
        <translation>Entfernt: %1</translation>
    </message>
    <message>
        <source>Where the selected repository stands, and its latest event</source>
        <translation>Stand des ausgewählten Repositorys und sein letztes Ereignis</translation>
    </message>
    <message>
        <source>List the examples of the repository again now</source>
        <translation>Die Beispiele des Repositorys jetzt erneut auflisten</translation>
    </message>
    <message>
        <source>Re&amp;try</source>
        <translation>Erneut &amp;versuchen</translation>
    </message>
    <message>
        <source>Download the selected examples again now, or check the repository for updates when none is selected</source>
        <translation>Die ausgewählten Beispiele jetzt erneut herunterladen oder, wenn keines ausgewählt ist, das Repository auf Aktualisierungen prüfen</translation>
    </message>
    <message>
        <source>None of the selected examples is installed. Select installed examples to download them again, or select none to check the repository for updates.</source>
        <translation>Keines der ausgewählten Beispiele ist installiert. Wählen Sie installierte Beispiele aus, um sie erneut herunterzuladen, oder wählen Sie keines aus, um das Repository auf Aktualisierungen zu prüfen.</translation>
    </message>
    <message>
        <source>The server %1 is busy (%2); trying again now</source>
        <translation>Der Server %1 ist ausgelastet (%2); neuer Versuch jetzt</translation>
    </message>
    <message>
        <source>The server %1 is busy (%2); trying again in %3 s</source>
        <translation>Der Server %1 ist ausgelastet (%2); neuer Versuch in %3 s</translation>
    </message>
    <message>
        <source>The server %1 has no group %2</source>
        <translation>Der Server %1 hat keine Gruppe %2</translation>
    </message>
    <message>
        <source>The server %1 refused the connection</source>
        <translation>Der Server %1 hat die Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>The server %1 was not found: no host has that name</source>
        <translation>Der Server %1 wurde nicht gefunden: Kein Rechner hat diesen Namen</translation>
    </message>
    <message>
        <source>The server %1 was busy (%2) at every attempt</source>
        <translation>Der Server %1 war bei jedem Versuch ausgelastet (%2)</translation>
    </message>
    <message>
        <source>The answer of the server %1 could not be read: %2</source>
        <translation>Die Antwort des Servers %1 konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The request to the server %1 failed: %2</source>
        <translation>Die Anfrage an den Server %1 ist fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>The server of the repository is busy.</source>
        <translation>Der Server des Repositorys ist ausgelastet.</translation>
    </message>
    <message numerus="yes">
        <source>%n installed</source>
        <translation>
            <numerusform>%n installiert</numerusform>
            <numerusform>%n installiert</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n installing</source>
        <translation>
            <numerusform>%n wird installiert</numerusform>
            <numerusform>%n werden installiert</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n waiting to retry</source>
        <translation>
            <numerusform>%n wartet auf neuen Versuch</numerusform>
            <numerusform>%n warten auf neuen Versuch</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n failed</source>
        <translation>
            <numerusform>%n fehlgeschlagen</numerusform>
            <numerusform>%n fehlgeschlagen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n with an update</source>
        <translation>
            <numerusform>%n mit Aktualisierung</numerusform>
            <numerusform>%n mit Aktualisierung</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n changed here</source>
        <translation>
            <numerusform>%n hier geändert</numerusform>
            <numerusform>%n hier geändert</numerusform>
        </translation>
    </message>
    <message>
        <source>Nothing installed</source>
        <translation>Nichts installiert</translation>
    </message>
    <message numerus="yes">
        <source>%n updated</source>
        <translation>
            <numerusform>%n aktualisiert</numerusform>
            <numerusform>%n aktualisiert</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new</source>
        <translation>
            <numerusform>%n neu</numerusform>
            <numerusform>%n neu</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n up to date</source>
        <translation>
            <numerusform>%n aktuell</numerusform>
            <numerusform>%n aktuell</numerusform>
        </translation>
    </message>
    <message>
        <source>Checked for updates: no example to check</source>
        <translation>Auf Aktualisierungen geprüft: kein Beispiel zu prüfen</translation>
    </message>
    <message>
        <source>Checked for updates: %1</source>
        <translation>Auf Aktualisierungen geprüft: %1</translation>
    </message>
    <message>
        <source>waiting to retry</source>
        <translation>wartet auf neuen Versuch</translation>
    </message>
    <message>
        <source>The server is busy (%1): the download is tried again at %2</source>
        <translation>Der Server ist ausgelastet (%1): Der Download wird um %2 erneut versucht</translation>
    </message>
    <message>
        <source>update available — changed here</source>
        <translation>Aktualisierung verfügbar — hier geändert</translation>
    </message>
    <message>
        <source>removed</source>
        <translation>entfernt</translation>
    </message>
    <message>
        <source>Removed while it was being installed: the install was stopped</source>
        <translation>Während der Installation entfernt: Die Installation wurde abgebrochen</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>To try again, select it and press Update Now.</source>
        <translation>Für einen neuen Versuch wählen Sie es aus und klicken Sie auf „Jetzt aktualisieren“.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>changed here</source>
        <translation>hier geändert</translation>
    </message>
    <message>
        <source>Remove Examples</source>
        <translation>Beispiele entfernen</translation>
    </message>
    <message>
        <source>Remove %1? Its folder goes to the trash when you apply the changes.</source>
        <translation>%1 entfernen? Sein Ordner kommt beim Übernehmen der Änderungen in den Papierkorb.</translation>
    </message>
    <message>
        <source>Remove %1 examples? Their folders go to the trash when you apply the changes.</source>
        <translation>%1 Beispiele entfernen? Ihre Ordner kommen beim Übernehmen der Änderungen in den Papierkorb.</translation>
    </message>
    <message>
        <source>Changed here: %1</source>
        <translation>Hier geändert: %1</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>%1 was changed here. Updating replaces it with the server&apos;s version and moves your copy to the trash.</source>
        <translation>%1 wurde hier geändert. Die Aktualisierung ersetzt es durch die Fassung des Servers und verschiebt Ihre Kopie in den Papierkorb.</translation>
    </message>
    <message>
        <source>%1 of the examples to update were changed here. Updating replaces them with the server&apos;s version and moves your copies to the trash.</source>
        <translation>%1 der zu aktualisierenden Beispiele wurden hier geändert. Die Aktualisierung ersetzt sie durch die Fassung des Servers und verschiebt Ihre Kopien in den Papierkorb.</translation>
    </message>
    <message>
        <source>Replace Changed Examples</source>
        <translation>Geänderte Beispiele ersetzen</translation>
    </message>
    <message>
        <source>&amp;Update and Move to Trash</source>
        <translation>&amp;Aktualisieren und in den Papierkorb</translation>
    </message>
    <message>
        <source>The repository item &quot;%1&quot; is not used: %2</source>
        <translation>Der Repository-Eintrag „%1“ wird nicht verwendet: %2</translation>
    </message>
    <message>
        <source>may have an update</source>
        <translation>möglicherweise aktualisiert</translation>
    </message>
    <message>
        <source>The project changed online, but the server did not tell whether its files did. Update Now downloads it to find out.</source>
        <translation>Das Projekt hat sich online geändert, aber der Server hat nicht mitgeteilt, ob sich seine Dateien geändert haben. „Jetzt aktualisieren“ lädt es herunter, um das festzustellen.</translation>
    </message>
    <message>
        <source>no longer listed</source>
        <translation>nicht mehr aufgeführt</translation>
    </message>
    <message>
        <source>The repository no longer lists this example. This copy stays as it is; no update reaches it.</source>
        <translation>Das Repository führt dieses Beispiel nicht mehr auf. Diese Kopie bleibt, wie sie ist; keine Aktualisierung erreicht sie.</translation>
    </message>
    <message>
        <source>renamed online</source>
        <translation>online umbenannt</translation>
    </message>
    <message>
        <source>The project is listed as %1 now. This copy stays as it is under its old name; add %1 to install the project under its new name.</source>
        <translation>Das Projekt wird jetzt als %1 aufgeführt. Diese Kopie bleibt unter ihrem alten Namen, wie sie ist; fügen Sie %1 hinzu, um das Projekt unter seinem neuen Namen zu installieren.</translation>
    </message>
    <message>
        <source>edited or removed: %1</source>
        <translation>bearbeitet oder entfernt: %1</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 und %2 weitere</translation>
    </message>
    <message>
        <source>%1: 1 file</source>
        <translation>%1: 1 Datei</translation>
    </message>
    <message>
        <source>%1: %2 files</source>
        <translation>%1: %2 Dateien</translation>
    </message>
    <message>
        <source>%1 more</source>
        <translation>%1 weitere</translation>
    </message>
    <message>
        <source>added: %1</source>
        <translation>hinzugefügt: %1</translation>
    </message>
    <message>
        <source>An update is available, but this copy may have been changed here: it has files newer than its installation, or no record of what was installed. Update Now asks before it replaces this copy and moves it to the trash.</source>
        <translation>Eine Aktualisierung ist verfügbar, aber diese Kopie wurde hier möglicherweise geändert: Sie hat Dateien, die neuer als ihre Installation sind, oder keine Aufzeichnung dessen, was installiert wurde. „Jetzt aktualisieren“ fragt, bevor es diese Kopie ersetzt und in den Papierkorb verschiebt.</translation>
    </message>
    <message>
        <source>An update is available, but this copy was changed here (%1). Update Now asks before it replaces this copy and moves it to the trash.</source>
        <translation>Eine Aktualisierung ist verfügbar, aber diese Kopie wurde hier geändert (%1). „Jetzt aktualisieren“ fragt, bevor es diese Kopie ersetzt und in den Papierkorb verschiebt.</translation>
    </message>
    <message>
        <source>Removed %1 examples</source>
        <translation>%1 Beispiele entfernt</translation>
    </message>
    <message>
        <source>Moved %1 to the trash: %2</source>
        <translation>%1 in den Papierkorb verschoben: %2</translation>
    </message>
    <message>
        <source>Moved %1 examples to the trash (%2)</source>
        <translation>%1 Beispiele in den Papierkorb verschoben (%2)</translation>
    </message>
    <message>
        <source>Installed examples: %1</source>
        <translation>Beispiele installiert: %1</translation>
    </message>
    <message>
        <source>Unpacking %1...</source>
        <translation>%1 wird entpackt...</translation>
    </message>
    <message>
        <source>Installed %1</source>
        <translation>%1 installiert</translation>
    </message>
    <message>
        <source>%1 is up to date</source>
        <translation>%1 ist aktuell</translation>
    </message>
    <message>
        <source>Moved the changed copy of %1 to the trash: %2</source>
        <translation>Die geänderte Kopie von %1 wurde in den Papierkorb verschoben: %2</translation>
    </message>
    <message>
        <source>An update is available, but these examples were changed here and were left as they are: %1. To replace one, select it and press Update Now.</source>
        <translation>Eine Aktualisierung ist verfügbar, aber diese Beispiele wurden hier geändert und so belassen: %1. Um eines zu ersetzen, wählen Sie es aus und klicken Sie auf „Jetzt aktualisieren“.</translation>
    </message>
    <message>
        <source>%1 was changed here and was left as it is: Update Now replaces it once you agree that your copy goes to the trash.</source>
        <translation>%1 wurde hier geändert und so belassen: „Jetzt aktualisieren“ ersetzt es, sobald Sie zustimmen, dass Ihre Kopie in den Papierkorb kommt.</translation>
    </message>
    <message>
        <source>Examples cannot be installed: %1</source>
        <translation>Beispiele können nicht installiert werden: %1</translation>
    </message>
    <message numerus="yes">
        <source>update available — %n conflicts</source>
        <translation>
            <numerusform>Aktualisierung verfügbar — %n Konflikt</numerusform>
            <numerusform>Aktualisierung verfügbar — %n Konflikte</numerusform>
        </translation>
    </message>
    <message>
        <source>An update is available, but it changed files that were changed here too: %1. Update Now asks whether to keep your versions, with the update&apos;s beside them, or to take the update&apos;s and move yours to the trash.</source>
        <translation>Eine Aktualisierung ist verfügbar, sie ändert aber Dateien, die auch hier geändert wurden: %1. „Jetzt aktualisieren“ fragt, ob Ihre Fassungen bleiben, mit denen der Aktualisierung daneben, oder ob die der Aktualisierung übernommen werden und Ihre in den Papierkorb kommen.</translation>
    </message>
    <message>
        <source>The update of %1 changed files that were changed here too. Which versions do you want to keep?</source>
        <translation>Die Aktualisierung von %1 ändert Dateien, die auch hier geändert wurden. Welche Fassungen möchten Sie behalten?</translation>
    </message>
    <message>
        <source>The updates of %1 examples changed files that were changed here too. Which versions do you want to keep?</source>
        <translation>Die Aktualisierungen von %1 Beispielen ändern Dateien, die auch hier geändert wurden. Welche Fassungen möchten Sie behalten?</translation>
    </message>
    <message>
        <source>Update Conflicts</source>
        <translation>Konflikte bei der Aktualisierung</translation>
    </message>
    <message>
        <source>Keeping your versions puts the update&apos;s version of each file beside yours, with &quot;%1&quot; added to its name. Taking the update&apos;s moves your copy, with your versions, to the trash. Cancel leaves everything as it is.</source>
        <translation>Behalten Sie Ihre Fassungen, kommt die Fassung der Aktualisierung jeweils neben Ihre, mit „%1“ am Ende des Namens. Übernehmen Sie die der Aktualisierung, kommt Ihre Kopie mit Ihren Fassungen in den Papierkorb. „Abbrechen“ lässt alles, wie es ist.</translation>
    </message>
    <message>
        <source>&amp;Keep My Versions</source>
        <translation>Meine Fassungen &amp;behalten</translation>
    </message>
    <message>
        <source>&amp;Take the Update&apos;s</source>
        <translation>Die der Aktualisierung &amp;übernehmen</translation>
    </message>
    <message>
        <source>Repositories</source>
        <translation>Repositorys</translation>
    </message>
    <message>
        <source>Nam&amp;e:</source>
        <translation>&amp;Name:</translation>
    </message>
    <message>
        <source>The name that the repository has on the Welcome screen and on this page; its examples are kept in a folder of this name</source>
        <translation>Der Name, den das Repository auf dem Willkommensbildschirm und auf dieser Seite trägt; seine Beispiele liegen in einem Ordner dieses Namens</translation>
    </message>
    <message>
        <source>examples</source>
        <translation>beispiele</translation>
    </message>
    <message>
        <source>Group a&amp;ddress:</source>
        <translation>A&amp;dresse der Gruppe:</translation>
    </message>
    <message>
        <source>The web address of the group whose projects are the examples</source>
        <translation>Die Webadresse der Gruppe, deren Projekte die Beispiele sind</translation>
    </message>
    <message>
        <source>Look the group up on its server and add the repository when you apply the changes</source>
        <translation>Die Gruppe auf ihrem Server suchen und das Repository beim Übernehmen der Änderungen hinzufügen</translation>
    </message>
    <message>
        <source>Add Re&amp;pository</source>
        <translation>Re&amp;pository hinzufügen</translation>
    </message>
    <message>
        <source>Remove the selected repository; you choose whether its installed examples stay</source>
        <translation>Das ausgewählte Repository entfernen; Sie wählen, ob seine installierten Beispiele bleiben</translation>
    </message>
    <message>
        <source>Remove Repositor&amp;y...</source>
        <translation>Repositor&amp;y entfernen...</translation>
    </message>
    <message>
        <source>Give the repository its entry among the Welcome screen&apos;s example sets when you apply the changes</source>
        <translation>Dem Repository beim Übernehmen der Änderungen seinen Eintrag unter den Beispielsammlungen des Willkommensbildschirms geben</translation>
    </message>
    <message>
        <source>Add to &amp;Welcome Screen</source>
        <translation>Zum &amp;Willkommensbildschirm hinzufügen</translation>
    </message>
    <message>
        <source>Enter a name for the repository.</source>
        <translation>Geben Sie einen Namen für das Repository ein.</translation>
    </message>
    <message>
        <source>The name %1 cannot be used: %2</source>
        <translation>Der Name %1 kann nicht verwendet werden: %2</translation>
    </message>
    <message>
        <source>The name %1 cannot be used: it contains &quot;|&quot;.</source>
        <translation>Der Name %1 kann nicht verwendet werden: Er enthält „|“.</translation>
    </message>
    <message>
        <source>A repository named %1 is configured already.</source>
        <translation>Ein Repository namens %1 ist bereits eingerichtet.</translation>
    </message>
    <message>
        <source>Enter the address of the repository&apos;s group.</source>
        <translation>Geben Sie die Adresse der Gruppe des Repositorys ein.</translation>
    </message>
    <message>
        <source>%1 is not the address of a group: it names the server and the group, such as https://gitlab.com/kiv/examples.</source>
        <translation>%1 ist keine Adresse einer Gruppe: Sie nennt den Server und die Gruppe, etwa https://gitlab.com/kiv/examples.</translation>
    </message>
    <message>
        <source>The repository %1 has this address already.</source>
        <translation>Das Repository %1 hat bereits diese Adresse.</translation>
    </message>
    <message>
        <source>%1 The changes hold until the IDE quits.</source>
        <translation>%1 Die Änderungen gelten, bis die IDE beendet wird.</translation>
    </message>
    <message>
        <source>Welcome Screen Entry Not Saved</source>
        <translation>Eintrag des Willkommensbildschirms nicht gespeichert</translation>
    </message>
    <message>
        <source>No example repository is configured.</source>
        <translation>Es ist kein Beispiel-Repository eingerichtet.</translation>
    </message>
    <message>
        <source>Add one: a name of your choice, and the web address of a group of projects on its server. Each project of the group is one example.</source>
        <translation>Fügen Sie eines hinzu: einen Namen Ihrer Wahl und die Webadresse einer Gruppe von Projekten auf ihrem Server. Jedes Projekt der Gruppe ist ein Beispiel.</translation>
    </message>
    <message>
        <source>%1 is removed when you apply the changes; its installed examples go to the trash.</source>
        <translation>%1 wird beim Übernehmen der Änderungen entfernt; seine installierten Beispiele kommen in den Papierkorb.</translation>
    </message>
    <message>
        <source>%1 is removed when you apply the changes; its installed examples stay in %2, but no longer show on the Welcome screen.</source>
        <translation>%1 wird beim Übernehmen der Änderungen entfernt; seine installierten Beispiele bleiben in %2, erscheinen aber nicht mehr auf dem Willkommensbildschirm.</translation>
    </message>
    <message>
        <source>The examples of %1 show on the Welcome screen once you apply the changes.</source>
        <translation>Die Beispiele von %1 erscheinen auf dem Willkommensbildschirm, sobald Sie die Änderungen übernehmen.</translation>
    </message>
    <message>
        <source>The examples of %1 do not show on the Welcome screen: the repository has no entry among its example sets.</source>
        <translation>Die Beispiele von %1 erscheinen nicht auf dem Willkommensbildschirm: Das Repository hat keinen Eintrag unter seinen Beispielsammlungen.</translation>
    </message>
    <message>
        <source>%1 was not added: %2.</source>
        <translation>%1 wurde nicht hinzugefügt: %2.</translation>
    </message>
    <message>
        <source>Remove Repository</source>
        <translation>Repository entfernen</translation>
    </message>
    <message>
        <source>Remove the repository %1? It goes when you apply the changes.</source>
        <translation>Das Repository %1 entfernen? Es wird beim Übernehmen der Änderungen entfernt.</translation>
    </message>
    <message>
        <source>Its installed examples stay in %1, but no longer show on the Welcome screen, unless you move them to the trash.</source>
        <translation>Seine installierten Beispiele bleiben in %1, erscheinen aber nicht mehr auf dem Willkommensbildschirm, es sei denn, Sie verschieben sie in den Papierkorb.</translation>
    </message>
    <message>
        <source>&amp;Remove, Keep Examples</source>
        <translation>&amp;Entfernen, Beispiele behalten</translation>
    </message>
    <message>
        <source>Remove and Move Examples to &amp;Trash</source>
        <translation>Entfernen und Beispiele in den &amp;Papierkorb verschieben</translation>
    </message>
    <message>
        <source>Looking for the group %1 on the server %2...</source>
        <translation>Die Gruppe %1 wird auf dem Server %2 gesucht...</translation>
    </message>
    <message>
        <source>%1 (%2) is added when you apply the changes.</source>
        <translation>%1 (%2) wird beim Übernehmen der Änderungen hinzugefügt.</translation>
    </message>
    <message>
        <source>%1 was added: its examples install once it is listed.</source>
        <translation>%1 wurde hinzugefügt: Seine Beispiele werden installiert, sobald es aufgelistet ist.</translation>
    </message>
    <message>
        <source>%1 was added: pick its examples with Add... once it is listed.</source>
        <translation>%1 wurde hinzugefügt: Wählen Sie seine Beispiele mit „Hinzufügen...“, sobald es aufgelistet ist.</translation>
    </message>
    <message>
        <source>https://server/group</source>
        <translation>https://server/gruppe</translation>
    </message>
    <message>
        <source>The repository was configured after the IDE started: List Now lists its examples without a restart.</source>
        <translation>Das Repository wurde nach dem Start der IDE eingerichtet: „Jetzt auflisten“ listet seine Beispiele ohne Neustart auf.</translation>
    </message>
    <message>
        <source>&amp;List Now</source>
        <translation>Jetzt &amp;auflisten</translation>
    </message>
    <message>
        <source>The address holds more than the server and the group, such as a user name, a password or a token: give the group&apos;s address alone, such as https://gitlab.com/kiv/examples. Its examples are read without signing in.</source>
        <translation>Die Adresse enthält mehr als den Server und die Gruppe, etwa einen Benutzernamen, ein Passwort oder ein Token: Geben Sie nur die Adresse der Gruppe an, etwa https://gitlab.com/kiv/examples. Ihre Beispiele werden ohne Anmeldung gelesen.</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::Plugin</name>
    <message>
        <source>Open location...</source>
        <translation>Speicherort öffnen...</translation>
    </message>
    <message>
        <source>This example is not installed yet.</source>
        <translation>Dieses Beispiel ist noch nicht installiert.</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>Der Ordner %1 existiert nicht.</translation>
    </message>
    <message>
        <source>Only web addresses (http, https) are opened, not &quot;%1&quot;.</source>
        <translation>Nur Webadressen (http, https) werden geöffnet, nicht &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>No application could open %1.</source>
        <translation>Keine Anwendung konnte %1 öffnen.</translation>
    </message>
    <message>
        <source>Cannot Open Location</source>
        <translation>Speicherort kann nicht geöffnet werden</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::ProgressReporter</name>
    <message>
        <source>Installing examples of %1</source>
        <translation>Beispiele von %1 werden installiert</translation>
    </message>
    <message>
        <source>%1 of %1 examples</source>
        <translation>%1 von %1 Beispielen</translation>
    </message>
    <message>
        <source>%1 of %2 examples</source>
        <translation>%1 von %2 Beispielen</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::QuorletPlugin</name>
    <message>
        <source>Examples</source>
        <translation>Beispiele</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::ReplyLimit</name>
    <message>
        <source>The answer of %1 to the group search is larger than %2</source>
        <translation>Die Antwort von %1 auf die Gruppensuche ist größer als %2</translation>
    </message>
    <message>
        <source>The answer of %1 to the group listing is larger than %2</source>
        <translation>Die Antwort von %1 auf die Gruppenliste ist größer als %2</translation>
    </message>
    <message>
        <source>The avatar of example %1 is larger than %2</source>
        <translation>Das Bild des Beispiels %1 ist größer als %2</translation>
    </message>
    <message>
        <source>The answer of %1 to a branch request is larger than %2</source>
        <translation>Die Antwort von %1 auf eine Zweig-Anfrage ist größer als %2</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::Settings</name>
    <message>
        <source>An item is a name and a group address, separated by &quot;|&quot;.</source>
        <translation>Ein Eintrag besteht aus einem Namen und einer Gruppenadresse, getrennt durch „|“.</translation>
    </message>
    <message>
        <source>The name %1 cannot be a folder: %2</source>
        <translation>Der Name %1 kann kein Ordner sein: %2</translation>
    </message>
    <message>
        <source>An earlier item has the name %1.</source>
        <translation>Ein früherer Eintrag hat den Namen %1.</translation>
    </message>
    <message>
        <source>An earlier item has the address %1.</source>
        <translation>Ein früherer Eintrag hat die Adresse %1.</translation>
    </message>
    <message>
        <source>The entry of %1 among the Welcome screen&apos;s example sets could not be written to %2.</source>
        <translation>Der Eintrag von %1 unter den Beispielsammlungen des Willkommensbildschirms konnte nicht in %2 geschrieben werden.</translation>
    </message>
    <message>
        <source>The entry of %1 among the Welcome screen&apos;s example sets could not be removed from %2.</source>
        <translation>Der Eintrag von %1 unter den Beispielsammlungen des Willkommensbildschirms konnte nicht aus %2 entfernt werden.</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::SettingsStore</name>
    <message>
        <source>The settings could not be written to %1.</source>
        <translation>Die Einstellungen konnten nicht in %1 geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::UpdateMerge</name>
    <message>
        <source>Cannot put upstream&apos;s version beside %1.</source>
        <translation>Die Fassung des Servers kann nicht neben %1 gelegt werden.</translation>
    </message>
    <message>
        <source>Cannot carry %1 into the new copy.</source>
        <translation>%1 kann nicht in die neue Kopie übernommen werden.</translation>
    </message>
    <message>
        <source>Cannot remove %1 from the new copy.</source>
        <translation>%1 kann nicht aus der neuen Kopie entfernt werden.</translation>
    </message>
</context>
<context>
    <name>Quorlet::Internal::WorkFolder</name>
    <message>
        <source>%1 is not a folder of its own (a link or a file stands there): remove or rename it to install examples.</source>
        <translation>%1 ist kein eigener Ordner (dort steht ein Link oder eine Datei): Entfernen oder benennen Sie ihn um, um Beispiele zu installieren.</translation>
    </message>
    <message>
        <source>Cannot create the folder %1.</source>
        <translation>Der Ordner %1 kann nicht erstellt werden.</translation>
    </message>
    <message>
        <source>Cannot create a folder in %1.</source>
        <translation>In %1 kann kein Ordner erstellt werden.</translation>
    </message>
</context>
</TS>
