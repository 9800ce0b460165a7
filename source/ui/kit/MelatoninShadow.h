#pragma once

#include "platform/melatonin/DropShadow.h"

/** The kit's cached drop shadow: a list of shadow layers rendered under a path. */
class MelatoninShadow : public melatonin::DropShadow
{
public:
    MelatoninShadow (std::initializer_list<melatonin::ShadowParameters> shadowLayers) : melatonin::DropShadow (shadowLayers) {}
    ~MelatoninShadow() override = default;
};
