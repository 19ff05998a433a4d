// Draws the five images of the editor's link bar and branding area and writes them as 8-bit RGBA
// PNGs into a folder (the repository's resources/ by default, see scripts/make-images.sh).
//
// All artwork is drawn here from simple shapes: the maker's emblem, three plain glyphs standing
// for the linked networks (a speech bubble with a thumb, a person with a briefcase, code
// brackets) and the maker's name as a wordmark. The pixel sizes are fixed: the editor lays the
// images out by their proportions.

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>

namespace
{
    const juce::Colour emblemDeep    { 0xff12324a };
    const juce::Colour emblemLight   { 0xff2f8fa6 };
    const juce::Colour glyphWhite    { 0xfff4f7f9 };
    const juce::Colour accentAmber   { 0xfff2b134 };
    const juce::Colour socialBlue    { 0xff3a62b0 };
    const juce::Colour profileTeal   { 0xff1f7a8c };
    const juce::Colour codeGraphite  { 0xff2b2f36 };
    const juce::Colour wordmarkSilver { 0xffd4d9dd };

    using Painter = std::function<void (juce::Graphics&, juce::Rectangle<float>)>;

    bool writeImage (const juce::File& folder, const juce::String& name, int width, int height,
                     const Painter& paint)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (image);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            paint (g, image.getBounds().toFloat());
        }

        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::cerr << "make-images: cannot write " << file.getFullPathName() << "\n";
            return false;
        }

        std::cout << file.getFullPathName() << " (" << width << " x " << height << ")\n";
        return true;
    }

    // A rounded square tile with a soft top-to-bottom shade, the ground of the network icons.
    void paintTile (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float cornerFraction)
    {
        g.setGradientFill (juce::ColourGradient (colour.brighter (0.25f), area.getCentreX(), area.getY(),
                                                 colour.darker (0.2f), area.getCentreX(), area.getBottom(), false));
        g.fillRoundedRectangle (area, area.getWidth() * cornerFraction);
    }

    // The maker's emblem: a shaded disc with an open ring (a "C" opening to the right) that holds
    // a short run of equaliser curve ending in an amber handle.
    void paintEmblem (juce::Graphics& g, juce::Rectangle<float> area)
    {
        const auto disc = area.withSizeKeepingCentre (juce::jmin (area.getWidth(), area.getHeight()) - 4.0f,
                                                      juce::jmin (area.getWidth(), area.getHeight()) - 4.0f);
        const auto centre = disc.getCentre();
        const auto radius = disc.getWidth() * 0.5f;

        g.setGradientFill (juce::ColourGradient (emblemLight, centre.x - radius * 0.5f, centre.y - radius * 0.6f,
                                                 emblemDeep, centre.x + radius * 0.6f, centre.y + radius, true));
        g.fillEllipse (disc);

        g.setColour (glyphWhite.withAlpha (0.25f));
        g.drawEllipse (disc.reduced (radius * 0.04f), radius * 0.02f);

        const auto ringRadius = radius * 0.62f;
        juce::Path ring;
        ring.addCentredArc (centre.x, centre.y, ringRadius, ringRadius, 0.0f,
                            juce::degreesToRadians (130.0f), juce::degreesToRadians (410.0f), true);
        g.setColour (glyphWhite);
        g.strokePath (ring, juce::PathStrokeType (radius * 0.16f, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));

        // A bell-shaped curve across the ring's mouth, like one band of an equaliser.
        juce::Path curve;
        const auto left = centre.x - ringRadius * 0.55f;
        const auto right = centre.x + radius * 0.86f;
        const auto baseY = centre.y + ringRadius * 0.18f;
        const auto peakY = centre.y - ringRadius * 0.42f;
        const auto peakX = centre.x + ringRadius * 0.35f;
        curve.startNewSubPath (left, baseY);
        curve.cubicTo (peakX - ringRadius * 0.45f, baseY, peakX - ringRadius * 0.3f, peakY, peakX, peakY);
        curve.cubicTo (peakX + ringRadius * 0.3f, peakY, peakX + ringRadius * 0.45f, baseY, right, baseY);
        g.setColour (accentAmber);
        g.strokePath (curve, juce::PathStrokeType (radius * 0.07f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));

        const auto handle = radius * 0.2f;
        g.fillEllipse (peakX - handle * 0.5f, peakY - handle * 0.5f, handle, handle);
        g.setColour (emblemDeep);
        g.drawEllipse (peakX - handle * 0.5f, peakY - handle * 0.5f, handle, handle, radius * 0.025f);
    }

    // Social network: a speech bubble holding a raised thumb.
    void paintSocial (juce::Graphics& g, juce::Rectangle<float> area)
    {
        paintTile (g, area, socialBlue, 0.18f);

        const auto s = area.getWidth();
        juce::Path bubble;
        bubble.addRoundedRectangle (s * 0.16f, s * 0.18f, s * 0.68f, s * 0.5f, s * 0.12f);
        juce::Path tail;
        tail.startNewSubPath (s * 0.3f, s * 0.64f);
        tail.lineTo (s * 0.26f, s * 0.84f);
        tail.lineTo (s * 0.48f, s * 0.66f);
        tail.closeSubPath();
        bubble.addPath (tail);
        g.setColour (glyphWhite);
        g.fillPath (bubble);

        // The thumb: a fist with the thumb up, in the tile's colour on the bubble.
        g.setColour (socialBlue.darker (0.1f));
        g.fillRoundedRectangle (s * 0.33f, s * 0.4f, s * 0.08f, s * 0.2f, s * 0.02f);      // cuff
        g.fillRoundedRectangle (s * 0.43f, s * 0.4f, s * 0.24f, s * 0.2f, s * 0.05f);      // fist
        g.fillRoundedRectangle (s * 0.45f, s * 0.24f, s * 0.09f, s * 0.22f, s * 0.045f);   // thumb
    }

    // Professional network: a person with a briefcase.
    void paintProfile (juce::Graphics& g, juce::Rectangle<float> area)
    {
        paintTile (g, area, profileTeal, 0.16f);

        const auto w = area.getWidth();
        const auto h = area.getHeight();
        g.setColour (glyphWhite);
        g.fillEllipse (w * 0.27f, h * 0.16f, w * 0.24f, w * 0.24f);                         // head

        juce::Path shoulders;
        shoulders.addRoundedRectangle (w * 0.17f, h * 0.48f, w * 0.44f, h * 0.4f, w * 0.16f, w * 0.16f,
                                       true, true, false, false);
        g.fillPath (shoulders);

        const juce::Rectangle<float> briefcase { w * 0.52f, h * 0.56f, w * 0.32f, h * 0.26f };
        g.setColour (profileTeal.darker (0.35f));
        g.fillRoundedRectangle (briefcase.expanded (w * 0.025f), w * 0.05f);
        g.setColour (accentAmber);
        g.fillRoundedRectangle (briefcase, w * 0.04f);
        g.setColour (profileTeal.darker (0.35f));
        g.drawRoundedRectangle (briefcase.getCentreX() - w * 0.07f, briefcase.getY() - h * 0.07f,
                                w * 0.14f, h * 0.09f, w * 0.03f, w * 0.025f);               // handle
        g.fillRect (briefcase.getX(), briefcase.getCentreY() - h * 0.01f, briefcase.getWidth(), h * 0.02f);
    }

    // Code hosting: angle brackets around a slash.
    void paintCode (juce::Graphics& g, juce::Rectangle<float> area)
    {
        const auto s = area.getWidth();
        g.setGradientFill (juce::ColourGradient (codeGraphite.brighter (0.3f), s * 0.5f, 0.0f,
                                                 codeGraphite, s * 0.5f, s, false));
        g.fillEllipse (area.reduced (1.0f));

        juce::Path glyph;
        glyph.startNewSubPath (s * 0.36f, s * 0.32f);
        glyph.lineTo (s * 0.2f, s * 0.5f);
        glyph.lineTo (s * 0.36f, s * 0.68f);
        glyph.startNewSubPath (s * 0.64f, s * 0.32f);
        glyph.lineTo (s * 0.8f, s * 0.5f);
        glyph.lineTo (s * 0.64f, s * 0.68f);
        glyph.startNewSubPath (s * 0.55f, s * 0.27f);
        glyph.lineTo (s * 0.45f, s * 0.73f);
        g.setColour (glyphWhite);
        g.strokePath (glyph, juce::PathStrokeType (s * 0.075f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    }

    // The maker's name, letter-spaced against the right edge (the link bar draws the strip flush
    // right), led in by a thin amber rule from the left.
    void paintWordmark (juce::Graphics& g, juce::Rectangle<float> area)
    {
        const juce::String name { "CALVERIN" };
        const auto textHeight = area.getHeight() * 0.92f;
        juce::Font font (juce::Font::getDefaultSansSerifFontName(), textHeight, juce::Font::bold);
        constexpr auto tracking = 0.22f;
        font.setExtraKerningFactor (tracking);

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, name, 0.0f, 0.0f);
        // The last letter's advance carries the tracking too: it is not ink.
        const auto bounds = glyphs.getBoundingBox (0, -1, true).withTrimmedRight (tracking * textHeight);
        const auto right = area.getRight() - 4.0f;
        glyphs.moveRangeOfGlyphs (0, -1, right - bounds.getRight(), area.getCentreY() - bounds.getCentreY());

        g.setColour (wordmarkSilver);
        glyphs.draw (g);

        const auto textLeft = right - bounds.getWidth();
        const auto ruleEnd = textLeft - area.getHeight() * 0.5f;
        g.setGradientFill (juce::ColourGradient (accentAmber.withAlpha (0.0f), area.getX(), 0.0f,
                                                 accentAmber, ruleEnd, 0.0f, false));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (area.getX() + 4.0f, area.getCentreY() - 2.0f,
                                                                ruleEnd, area.getCentreY() + 2.0f));
    }
}

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getCurrentWorkingDirectory();

    if (! folder.isDirectory())
    {
        std::cerr << "make-images: no such folder: " << folder.getFullPathName() << "\n";
        return 1;
    }

    auto ok = writeImage (folder, "logo_emblem.png", 472, 469, paintEmblem);
    ok = writeImage (folder, "icon_social.png", 250, 250, paintSocial) && ok;
    ok = writeImage (folder, "icon_profile.png", 139, 128, paintProfile) && ok;
    ok = writeImage (folder, "icon_code.png", 120, 120, paintCode) && ok;
    ok = writeImage (folder, "wordmark.png", 1096, 83, paintWordmark) && ok;
    return ok ? 0 : 1;
}
