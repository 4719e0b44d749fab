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
const char ARCHIVE_EXTENSION[] = ".tar.gz";

} // namespace Quorlet::Constants
