/*
 * Switches the colour texture of the bound frame buffer to nearest-texel sampling, after checks
 * that return with nothing changed.
 */
#include "editor/FrameCopySampling.h"

void FrameCopySampling::useNearestTexels (const juce::OpenGLContext& paintingContext)
{
    using namespace juce::gl;

    // The context is tested first because the frame buffer query is itself a GL call and needs a
    // current context.
    if (juce::OpenGLContext::getCurrentContext() != &paintingContext
        || juce::OpenGLFrameBuffer::getCurrentFrameBufferTarget() == 0)
        return;

    GLint attachmentType = GL_NONE;
    glGetFramebufferAttachmentParameteriv (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                           GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &attachmentType);

    // A renderbuffer or an empty attachment has no texture to bind below.
    if (attachmentType != GL_TEXTURE)
        return;

    GLint texture = 0, boundTexture = 0;
    glGetFramebufferAttachmentParameteriv (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                           GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &texture);
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &boundTexture);

    // The renderer keeps track of its texture bindings: leave the unit as it was.
    glBindTexture (GL_TEXTURE_2D, (GLuint) texture);
    // Filters belong to the texture object, not to the unit, so they outlast the rebinding that
    // follows.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture (GL_TEXTURE_2D, (GLuint) boundTexture);
}
