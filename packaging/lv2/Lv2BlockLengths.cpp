/*
 * Turns the host's option array into optional maximum and nominal block lengths, then into the one
 * length to prepare for. read maps the URIs to the host's numbers and passes matching entries to
 * readLength, which yields nothing for a value it cannot use.
 */
#include "packaging/lv2/Lv2BlockLengths.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
    std::optional<int> readLength (const LV2_Options_Option& option, LV2_URID intType, LV2_URID longType) noexcept
    {
        if (option.value == nullptr)
            return std::nullopt;

        std::int64_t value = 0;

        if (option.type == intType && option.size == sizeof (std::int32_t))
        {
            std::int32_t narrow = 0;
            std::memcpy (&narrow, option.value, sizeof (narrow));
            value = narrow;
        }
        else if ((option.type == intType || option.type == longType) && option.size == sizeof (std::int64_t))
        {
            // Copying bytes makes no assumption about the alignment of the host's pointer.
            std::memcpy (&value, option.value, sizeof (value));
        }
        else
        {
            return std::nullopt;
        }

        if (value <= 0)
            return std::nullopt;

        // Capping before the cast keeps it in int range: 100000 becomes 65536.
        return (int) std::min<std::int64_t> (value, Lv2BlockLengths::largestMaximum);
    }
}

Lv2BlockLengths Lv2BlockLengths::read (const LV2_Options_Option* options, const LV2_URID_Map& map) noexcept
{
    Lv2BlockLengths lengths;

    if (options == nullptr)
        return lengths;

    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    const auto longType = map.map (map.handle, LV2_ATOM__Long);
    const auto maximumKey = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto nominalKey = map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength);

    // Only an entry with both a zero key and a null value ends the array.
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        if (option->context != LV2_OPTIONS_INSTANCE)
            continue;

        if (option->key == maximumKey)
            lengths.maximum = readLength (*option, intType, longType);
        else if (option->key == nominalKey)
            lengths.nominal = readLength (*option, intType, longType);
    }

    return lengths;
}

int Lv2BlockLengths::preparedMaximum() const noexcept
{
    // A stated maximum counts even below the default: 64 stays 64.
    if (maximum.has_value())
        return *maximum;

    // A nominal length can only raise the default: 512 gives 4096, 8192 gives 8192.
    return std::max (nominal.value_or (defaultMaximum), defaultMaximum);
}
