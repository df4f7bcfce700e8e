// EffectServices: what the effects need of the scene graph and of the renderer's drawing
// state, reached through process-wide hooks that those layers install at start-up. Every
// hook is null until installed and every caller tests it: an effect whose hook is missing
// does the part that needs it not at all (it never dereferences null).
//
//   AttachEffect, DetachEffect   a spatial's effect list (appends unless present; removes
//                                the first entry of that effect)
//   DrawGeometry                 the renderer draws a geometry with all its effects
//   GetVertexBuffer              a geometry's vertex buffer
//   GetAlphaState                the renderer's current AlphaState (null for none)
//   GetMaterialState             the renderer's current MaterialState (null for none)
//   SetLight                     the renderer's light slot for its lighting programs
//                                (counted; null empties the slot)
//   SetConstant                  fills a renderer constant's data by its type id
#pragma once

namespace QOR {

class AlphaState;
class Effect;
class Geometry;
class Light;
class MaterialState;
class ProgramConstant;
class Renderer;
class Spatial;
class VertexBuffer;

struct EffectServices {
    void (*AttachEffect)(Spatial* spatial, Effect* effect) = nullptr;
    void (*DetachEffect)(Spatial* spatial, Effect* effect) = nullptr;
    void (*DrawGeometry)(Renderer* renderer, Spatial* geometry, int flag) = nullptr;
    VertexBuffer* (*GetVertexBuffer)(Geometry* geometry) = nullptr;
    AlphaState* (*GetAlphaState)(Renderer* renderer) = nullptr;
    MaterialState* (*GetMaterialState)(Renderer* renderer) = nullptr;
    void (*SetLight)(Renderer* renderer, int slot, Light* light) = nullptr;
    void (*SetConstant)(Renderer* renderer, ProgramConstant& constant) = nullptr;

    static void Install(const EffectServices& services);
    static const EffectServices& Get();
};

}  // namespace QOR
