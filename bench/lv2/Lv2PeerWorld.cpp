/*
 * Finds plug-ins by URI in a lilv world that grows only as needed: first what is loaded already,
 * then the named bundle, then everything lilv can discover. The plug-ins returned belong to the
 * world, so they must not be used after it is destroyed.
 */
#include "Lv2PeerWorld.h"

#include <sys/stat.h>

namespace
{
    bool isDirectory (const std::string& path)
    {
        struct stat info {};
        return ! path.empty() && stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }
}

Lv2PeerWorld::Lv2PeerWorld() : world (lilv_world_new()) {}

Lv2PeerWorld::~Lv2PeerWorld()
{
    lilv_world_free (world);
}

const LilvPlugin* Lv2PeerWorld::findPlugin (const std::string& uri, const std::string& bundleDirectory)
{
    const auto lookUp = [this, &uri]
    {
        auto* node = lilv_new_uri (world, uri.c_str());
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
        lilv_node_free (node);
        return plugin;
    };

    if (const auto* plugin = lookUp())
        return plugin;

    if (isDirectory (bundleDirectory))
    {
        // A bundle URI has to end in a slash, so "/x/a.lv2" becomes "/x/a.lv2/". back() is valid
        // because isDirectory rejects an empty path.
        auto* bundle = lilv_new_file_uri (world, nullptr, (bundleDirectory + (bundleDirectory.back() == '/' ? "" : "/")).c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        if (const auto* plugin = lookUp())
            return plugin;
    }

    if (! loadedEverything)
    {
        loadedEverything = true;
        lilv_world_load_all (world);
    }

    return lookUp();
}
