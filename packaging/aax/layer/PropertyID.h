#pragma once

#include <cstdint>

namespace aaxlayer
{

/** The keys of a component's property map. Values are 32-bit. */
enum PropertyID : uint32_t
{
    propertyManufacturerID     = 1,   // four-character code of the maker
    propertyProductID          = 2,   // four-character code of the product
    propertyCanBypass          = 3,   // 1: the host may bypass the component
    propertyInputStemFormat    = 4,   // StemFormat of the main input
    propertyOutputStemFormat   = 5,   // StemFormat of the main output
    propertyNativePluginID     = 6,   // unique ID of the real-time component
    propertyAudioSuitePluginID = 7,   // unique ID of the offline (AudioSuite) component
    propertyMultiMono          = 8    // 1: the host may run one mono instance per channel
};

} // namespace aaxlayer
