#pragma once

// Our host-interface layer for the AAX deliverable.
//
// It stands in for the export and description layer of the AAX SDK, which is not part of this
// build: the abstract interfaces below are written by us, with our own names, after the
// behaviour an AAX host expects. A host implements the collection, the descriptors, the property
// maps, the feature information and the per-instance host services; the plug-in implements the
// parameters object and the view object and exports the seven ACF entry points.
//
// Calling order: ACFStartup, ACFRegisterPlugin (the plug-in fills the host's collection),
// then per instance: the parameters creator, EffectParameters::initialise, processing through
// the component's process procedure, the view creator and EffectView::initialise / open / close,
// destruction of both objects; ACFShutdown last.
//
// Everything crossing the module boundary is a plain type, a C string or a pointer to one of
// these interfaces; objects are destroyed by the side that created them.

#include "packaging/aax/layer/AlgorithmContext.h"
#include "packaging/aax/layer/ComponentDescriptor.h"
#include "packaging/aax/layer/EffectCollection.h"
#include "packaging/aax/layer/EffectDescriptor.h"
#include "packaging/aax/layer/EffectParameters.h"
#include "packaging/aax/layer/EffectView.h"
#include "packaging/aax/layer/EntryPoints.h"
#include "packaging/aax/layer/FourCharCode.h"
#include "packaging/aax/layer/HostFeatures.h"
#include "packaging/aax/layer/HostServices.h"
#include "packaging/aax/layer/ModuleHost.h"
#include "packaging/aax/layer/ParameterInfo.h"
#include "packaging/aax/layer/PropertyID.h"
#include "packaging/aax/layer/PropertyMap.h"
#include "packaging/aax/layer/Result.h"
#include "packaging/aax/layer/StemFormat.h"
