#pragma once

namespace Quorlet::Constants {

const char SETTINGS_GROUP[] = "Quorlet";
const char REPOSITORIES[] = "Repositories";
const char UPDATES_TIMEOUT[] = "UpdatesCheckTimeoutDays";
const char SERVICE_RESTART_TIMEOUT[] = "ServiceRestartTimeoutSeconds";
const char UPDATES_CHECKED[] = "UpdatesCheckedDate";
const char INSTALLED_EXAMPLES[] = "Help/InstalledExamples";
const char OPTIONS_PAGE_ID[] = "Kiv.Quorlet.Plugin.Settings.Page";
const char OPTIONS_CATEGORY[] = "H.Help";
const char MANIFEST_FILE[] = "examples-manifest.xml";
const char ICON_FILE[] = "example-icon.png";
const char ARCHIVE_EXTENSION[] = ".tar.gz";
// The plug-in's hidden folder in the data location, beside the repository directories.
const char WORK_FOLDER[] = ".quorlet";

} // namespace Quorlet::Constants
