// The cross-built Windows DLLs as files: machine, module name and exports, the DLLs they import,
// and the version resource and manifest read back from the .rsrc section.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "PeImage.h"
#include "VersionInfo.h"

namespace
{
    // One module to be checked, used as the test parameter of the suite below. The exports are
    // held as a set, so they compare without regard to the order of the DLL's export table.
    struct Deliverable
    {
        const char* moduleName;
        const char* path;
        std::set<std::string> exports;
    };

    // The paths are macros supplied by the build. The module name serves three purposes: it is the
    // key of the loaded images, the expected name in the export directory, and the source of the
    // test's name suffix, so two entries must not share it.
    const Deliverable deliverables[] = {
        { "Sonavex.vst3", SONAVEX_WINDOWS_VST3_MODULE, { "GetPluginFactory", "InitDll", "ExitDll" } },
        { "Sonavex.aaxdll", SONAVEX_WINDOWS_AAX_MODULE,
          { "ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory", "ACFCanUnloadNow",
            "ACFStartup", "ACFShutdown", "ACFGetSDKVersion" } },
    };

    // GoogleTest finds this overload by argument-dependent lookup and uses it to describe a
    // parameter, so it has to stay in the namespace of Deliverable. Without it the struct would be
    // printed as raw bytes.
    void PrintTo (const Deliverable& deliverable, std::ostream* out) { *out << deliverable.moduleName; }

    // DLLs that every 64-bit Windows installation has. Anything else (the MinGW runtime, zlib,
    // libpng, a C++ redistributable) would have to be shipped beside the plug-in.
    const std::set<std::string> windowsSystemDlls {
        "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll", "d3d11.dll",
        "dwmapi.dll", "dwrite.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll",
        "msvcrt.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "rpcrt4.dll", "setupapi.dll",
        "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll", "version.dll", "wininet.dll",
        "winmm.dll", "ws2_32.dll", "wsock32.dll",
    };

    // Windows matches DLL names without regard to case and import tables spell them either way,
    // for example KERNEL32.dll, while the set above is all lower case.
    std::string lowerCase (std::string text)
    {
        // The parameter is unsigned because std::tolower is undefined for negative values other
        // than EOF, which a plain char can hold.
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return text;
    }

    // Windows' predefined resource type numbers RT_VERSION and RT_MANIFEST, by which the resource
    // directory is filtered.
    constexpr uint32_t resourceTypeVersion = 16;
    constexpr uint32_t resourceTypeManifest = 24;

    // Filters a local list of the image's resources. The result is empty when the type is absent,
    // so callers assert the count before they use front().
    std::vector<PeImage::Resource> resourcesOfType (const PeImage& image, uint32_t type)
    {
        auto resources = image.getResources();
        resources.erase (std::remove_if (resources.begin(), resources.end(),
                                         [type] (const auto& r) { return r.type != type; }),
                         resources.end());
        return resources;
    }

    class WindowsModule : public testing::TestWithParam<Deliverable>
    {
    protected:
        // GoogleTest calls this once before the suite's first test, so the tests share the parsed
        // images instead of loading the files again.
        static void SetUpTestSuite()
        {
            for (const auto& deliverable : deliverables)
                images().emplace (deliverable.moduleName, PeImage::load (deliverable.path));
        }

        // A function-local static is built on first use, which keeps the map clear of static
        // initialisation order.
        static std::map<std::string, PeImage>& images()
        {
            static std::map<std::string, PeImage> loaded;
            return loaded;
        }

        // Relies on SetUpTestSuite having filled the map; at() throws for a name that was not
        // loaded.
        const PeImage& image() const { return images().at (GetParam().moduleName); }
    };
}

TEST_P (WindowsModule, IsA64BitDll)
{
    // The other tests repeat this check, since each can be run alone through a filter and has
    // nothing to judge in an invalid image.
    ASSERT_TRUE (image().isValid()) << GetParam().path << " is missing or no PE32+ image";
    EXPECT_EQ (image().getMachine(), 0x8664); // x86-64
    EXPECT_TRUE (image().isDll());
}

TEST_P (WindowsModule, ExportsExactlyTheEntryPointsUnderItsModuleName)
{
    ASSERT_TRUE (image().isValid());
    EXPECT_EQ (image().getExportName(), GetParam().moduleName);

    const auto names = image().getExportedNames();
    // Comparing sets catches missing and additional names alike, but a set merges duplicates. Four
    // names with one repeated would still equal an expected set of three, so the raw count is
    // compared as well.
    EXPECT_EQ (std::set<std::string> (names.begin(), names.end()), GetParam().exports);
    EXPECT_EQ (names.size(), GetParam().exports.size()) << "an entry point is exported twice";
}

TEST_P (WindowsModule, ImportsOnlyWindowsSystemDlls)
{
    ASSERT_TRUE (image().isValid());
    const auto imports = image().getImportedDlls();
    // With no imports the loop below would pass without having checked anything.
    EXPECT_FALSE (imports.empty());

    for (const auto& dll : imports)
        EXPECT_EQ (windowsSystemDlls.count (lowerCase (dll)), 1u) << dll << " is not a Windows system DLL";
}

TEST_P (WindowsModule, CarriesTheVersionResource)
{
    ASSERT_TRUE (image().isValid());
    const auto versions = resourcesOfType (image(), resourceTypeVersion);
    ASSERT_EQ (versions.size(), 1u);

    const VersionInfo info (versions.front().data);
    ASSERT_TRUE (info.isValid());

    // Each version is two 32-bit words with a 16-bit number in either half, so the file version
    // reads 1.1.1.0. The binary product version is zero; the product version appears in the
    // strings further down.
    const auto& fixed = info.getFixed();
    EXPECT_EQ (fixed.fileVersionMS, 0x00010001u);    // 1.1
    EXPECT_EQ (fixed.fileVersionLS, 0x00010000u);    // .1.0
    EXPECT_EQ (fixed.productVersionMS, 0u);
    EXPECT_EQ (fixed.productVersionLS, 0u);
    EXPECT_EQ (fixed.flags, 0u);
    EXPECT_EQ (fixed.os, 0u);
    EXPECT_EQ (fixed.type, 0u);
    EXPECT_EQ (fixed.subtype, 0u);

    const auto& tables = info.getStringTables();
    ASSERT_EQ (tables.size(), 1u);
    // The table's key is language and code page in hexadecimal: 0409 is US English and 04E4 is
    // 1252. The translation entry at the end of this test must name the same pair.
    ASSERT_EQ (tables.count ("040904E4"), 1u);
    auto strings = tables.at ("040904E4");

    const auto copyright = strings["LegalCopyright"];
    EXPECT_NE (copyright.find ("Calverin"), std::string::npos) << copyright;
    strings.erase ("LegalCopyright");

    const std::map<std::string, std::string> expected {
        { "CompanyName", "Calverin" },
        { "FileDescription", "Sonavex" },
        { "FileVersion", "1.1.1" },
        { "ProductName", "Sonavex" },
        { "ProductVersion", "1.1.1" },
    };
    EXPECT_EQ (strings, expected);

    EXPECT_EQ (info.getTranslations(), std::vector<uint32_t> { (0x0409u << 16) | 1252u });
}

TEST_P (WindowsModule, CarriesTheAsInvokerManifest)
{
    ASSERT_TRUE (image().isValid());
    const auto manifests = resourcesOfType (image(), resourceTypeManifest);
    ASSERT_EQ (manifests.size(), 1u);
    EXPECT_EQ (manifests.front().id, 2u); // the ID a DLL's manifest has

    const std::string text (manifests.front().data.begin(), manifests.front().data.end());
    const auto start = text.find ("<requestedExecutionLevel");
    ASSERT_NE (start, std::string::npos) << text;
    // Cuts the element before its closing bracket, so the attributes are looked for inside it
    // alone and may come in either order. With no bracket, substr runs to the end of the text.
    const auto element = text.substr (start, text.find ('>', start) - start);

    EXPECT_NE (element.find ("level=\"asInvoker\""), std::string::npos) << element;
    EXPECT_NE (element.find ("uiAccess=\"false\""), std::string::npos) << element;
}

INSTANTIATE_TEST_SUITE_P (Deliverables, WindowsModule, testing::ValuesIn (deliverables),
                          [] (const auto& testInfo)
                          {
                              // GoogleTest accepts only letters, digits and underscores in a
                              // parameter's name, so an ending such as .vst3 becomes _vst3.
                              std::string name = testInfo.param.moduleName;
                              std::replace (name.begin(), name.end(), '.', '_');
                              return name;
                          });
