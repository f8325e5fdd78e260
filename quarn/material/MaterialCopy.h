#pragma once
// Copying materials. A copy never shares a texture with its source: every texture the source
// uses (in a channel or in a key) is duplicated once, with its timelines, through a texture
// replication table, and the copy's channels and keys refer to the duplicates.

#include <cstdint>

#include "quarn/material/BaseTexture.h"
#include "quarn/material/MaterialTimelines.h"

class C3dMaterial;

// The textures of a channel record, or of every key of a colour or value channel timeline
// (other timelines: none), entered in the table; its first error.
template <class R>
int32_t AddComponentTextures(CTxtRepTable& table, const R& record)
{
    for (CBaseTexture* t : record.components)
        if (int32_t err = table.AddTexture(t))
            return err;
    return 0;
}
template <class R>
int32_t AddKeyTextures(CTxtRepTable& table, w3dCTimelineBase* timeline)
{
    if (auto* t = dynamic_cast<CComponentTimelineT<R>*>(timeline))
        for (uint32_t i = 0; i < t->KeyCount(); ++i)
            if (int32_t err = AddComponentTextures(table, t->KeyAt(int32_t(i))->value))
                return err;
    return 0;
}
// The record's (or every key's) textures that are sources of the table become their duplicates.
template <class R>
void ReplaceComponentTextures(const CTxtRepTable& table, R& record)
{
    for (CBaseTexture*& slot : record.components)
        table.ReplaceTexture(slot);
}
template <class R>
void ReplaceKeyTextures(const CTxtRepTable& table, w3dCTimelineBase* timeline)
{
    if (auto* t = dynamic_cast<CComponentTimelineT<R>*>(timeline))
        for (uint32_t i = 0; i < t->KeyCount(); ++i)
            ReplaceComponentTextures(table, t->KeyAt(int32_t(i))->value);
}

// Copies source's channels into destination, then records a key of every channel of the
// destination at time t (in animation mode the material editors apply a material this way).
// The keying's result.
int32_t CopyMaterialAtTime(const C3dMaterial& source, C3dMaterial& destination, const double* t, uint8_t* changed);

// Gives the material the values of a new one, keeping its DiffuseC texture A when that is a
// picture texture (the mode stays constant) / keeping its DiffuseC first colour. 9 out of memory.
int32_t ResetMaterialKeepPicture(C3dMaterial& material);
int32_t ResetMaterialKeepColour(C3dMaterial& material);

// Object conversion hands a light's material to a body (and back) as a full copy made through
// CopyFrom; installs that copy as the conversion's material copy.
void InstallConversionMaterialCopy();
