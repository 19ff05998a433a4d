#pragma once

#include <juce_opengl/juce_opengl.h>

// JUCE's OpenGL context paints the components into a texture of the window's size and, on every
// frame, draws that whole texture onto the window with linear filtering, one texel to one pixel.
// At that scale nearest sampling gives the very same pixels, and a software rasteriser (Mesa's
// llvmpipe) then fetches one texel per pixel instead of four: the full-window copy is most of
// each frame's cost there, even when only a few pixels changed.
struct FrameCopySampling
{
    /** Makes the texture that the current OpenGL frame buffer paints into sample its nearest
        texel. Call it while the context paints its component (its frame buffer is then bound);
        anywhere else (another thread, another context, the window's own buffer) it does nothing. */
    static void useNearestTexels (const juce::OpenGLContext& paintingContext);
};
