/*
 * Decides from a saved state's raw bytes whether it may go on to a parser. Both state checks run
 * from cheap to costly, and each step relies on the one before: size and form first, then UTF-8,
 * and only then a juce::String or an XML tree. The two meet in one rule, that a base64 block may
 * not name more bytes than its characters carry. The VST3 path applies it to the text of the
 * container's parts, the LV2 path to string literals found by a byte scan that builds no tree.
 * Nothing is kept between calls.
 */
#include "tools/HostedStateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <string_view>

bool HostedStateCheck::namesTheSizeItHolds (const juce::String& base64)
{
    const auto dot = base64.indexOfChar ('.');

    // A missing dot gives -1 and a leading dot 0, so both fail here, as does empty text. At most
    // ten digits keep the multiplication by 8 below far inside 64 bits.
    if (dot <= 0 || ! base64.substring (0, dot).containsOnly ("0123456789") || dot > 10)
        return false;

    const auto size = base64.substring (0, dot).getLargeIntValue();
    const auto numCharacters = (juce::int64) (base64.length() - dot - 1);
    // Compares bits, with one character of slack for rounding: "3.ABCD" needs 24 of 30 and passes,
    // "5.ABCD" needs 40 and fails.
    return size * 8 <= numCharacters * 6 + 6;
}

namespace
{
    // A short number in a string ("3.5") allocates nothing worth a refusal; a negative size, or
    // a large one the characters cannot hold, is a forged block.
    bool looksLikeAForgedBlock (std::string_view literal)
    {
        const auto dot = literal.find ('.');

        if (dot == std::string_view::npos || dot == 0 || literal.size() > 64 * 1024 * 1024)
            return false;

        const auto sizeText = literal.substr (0, dot);
        const auto rest = literal.substr (dot + 1);

        // The minus sign is let through so that a negative size still counts as a block. Text with
        // other characters, such as "v1.2", is an ordinary string.
        if (sizeText.find_first_not_of ("-0123456789") != std::string_view::npos
            || rest.find_first_not_of (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+") != std::string_view::npos)
            return false;

        const juce::String block (literal.data(), literal.size());

        // "3.5" names 24 bits against 12 but stays under the limit, so it is no forgery; "5000.AB"
        // exceeds both and is one.
        return ! HostedStateCheck::namesTheSizeItHolds (block)
               && (sizeText.find ('-') != std::string_view::npos || sizeText.size() > 10
                   || juce::String (sizeText.data(), sizeText.size()).getLargeIntValue() > HostedStateCheck::maxUncheckedBlockBytes);
    }
}

bool HostedStateCheck::isBinaryXml (const juce::MemoryBlock& state)
{
    // The size test comes first because the comparison reads four bytes.
    return state.getSize() >= 4 && juce::ByteOrder::littleEndianInt (state.getData()) == 0x21324356;
}

bool HostedStateCheck::isUtf8Text (const juce::MemoryBlock& state)
{
    // The validator takes an int length. A block too large for one is clamped, no longer matches
    // its own size and is refused unread.
    const auto size = (int) juce::jmin (state.getSize(), (size_t) std::numeric_limits<int>::max());
    return (size_t) size == state.getSize()
        && juce::CharPointer_UTF8::isValidString (static_cast<const char*> (state.getData()), size);
}

bool HostedStateCheck::isSafeVst3State (const juce::MemoryBlock& state)
{
    const auto* bytes = static_cast<const char*> (state.getData());
    const auto size = (int) juce::jmin (state.getSize(), (size_t) std::numeric_limits<int>::max());

    // JUCE's binary XML: a magic number, the text's length, the text.
    if (size <= 8 || ! isBinaryXml (state))
        return false;

    // The length field is clamped to the bytes present: a 108-byte block that names 500 has 100
    // checked. A field above the int range turns negative and fails the next test.
    const auto textLength = juce::jmin (size - 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));

    if (textLength <= 0 || ! juce::CharPointer_UTF8::isValidString (bytes + 8, textLength))
        return false;

    // The hosting's own writer puts neither processing instructions nor DTDs into a state (one
    // declaration first, then elements and escaped text).
    const auto text = juce::String::fromUTF8 (bytes + 8, textLength).trimStart();
    const auto body = text.startsWith ("<?xml") ? text.fromFirstOccurrenceOf ("?>", false, false) : text;

    // Searched as plain text, because it must be settled before the XML parser runs. "<!" also
    // refuses comments and CDATA sections.
    if (body.contains ("<?") || body.contains ("<!"))
        return false;

    auto xml = juce::AudioProcessor::getXmlFromBinary (bytes, size);

    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
        return false;

    // An empty part has no dot and therefore fails.
    for (auto* part : xml->getChildIterator())
        if (! namesTheSizeItHolds (part->getAllSubText().trim()))
            return false;

    return true;
}

bool HostedStateCheck::isSafeLv2State (const juce::MemoryBlock& state)
{
    if (state.getSize() == 0 || ! isUtf8Text (state))
        return false;

    const auto* bytes = static_cast<const char*> (state.getData());
    // The cast cannot truncate, since isUtf8Text has already refused sizes beyond int.
    const auto size = (int) state.getSize();

    const auto text = state.toString();

    if (! text.contains ("a pset:Preset") || ! text.contains ("lv2:appliesTo <"))
        return false;

    // One pass over the Turtle's bytes: nesting of [ ] and ( ) outside IRIs, comments and
    // string literals, and every string literal shaped like a JUCE base64 block.
    const std::string_view turtle (bytes, (size_t) size);
    int depth = 0;

    for (size_t i = 0; i < turtle.size(); ++i)
    {
        const auto c = turtle[i];

        if (c == '#' || c == '<')
        {
            const auto end = turtle.find (c == '#' ? '\n' : '>', i);
            // Leaves i on the closing character, which the loop then steps over. Skipping an IRI
            // whole also keeps a '#' inside it from starting a comment.
            i = end == std::string_view::npos ? turtle.size() : end;
        }
        else if (c == '"')
        {
            const auto isLong = turtle.substr (i, 3) == "\"\"\"";
            const auto start = i + (isLong ? 3 : 1);
            auto end = start;

            // A backslash takes the next byte with it, so an escaped quote does not end the
            // literal. In the long form a lone quote does not end it either.
            while (end < turtle.size() && ! (turtle[end] == '"' && (! isLong || turtle.substr (end, 3) == "\"\"\"")))
                end += turtle[end] == '\\' ? 2u : 1u;

            // A backslash as the very last byte puts end one past the text, hence the clamp.
            if (looksLikeAForgedBlock (turtle.substr (start, juce::jmin (end, turtle.size()) - start)))
                return false;

            i = end + (isLong ? 2 : 0);
        }
        else if (c == '[' || c == '(')
        {
            if (++depth > maxTurtleNesting)
                return false;
        }
        else if (c == ']' || c == ')')
        {
            --depth;
        }
    }

    return true;
}
