// Settings for the definition subcommands of velmor-inspect.
#include "tools/inspect_definitions.h"

#include <thread>

void InspectDefinitions::read_settings(const std::string& iniPath)
{
    if (iniPath.empty()) return;
    CommandLine cl;
    SettingsEnvironment env;
    env.processorCount = int32_t(std::thread::hardware_concurrency());
    settings.paths.settingsName = iniPath;
    cl.cl_settings_given = 1;
    cfg_read_settings(settings, cl, env);
}
