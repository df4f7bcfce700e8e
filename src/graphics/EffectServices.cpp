/*
 * Keeps one process-wide hook table; Install replaces it whole, so a hook left null in the new
 * table is cleared, and references from Get see the change.
 */
#include "graphics/EffectServices.h"

namespace QOR {

namespace {

EffectServices g_services;

}  // namespace

void EffectServices::Install(const EffectServices& services) { g_services = services; }

const EffectServices& EffectServices::Get() { return g_services; }

}  // namespace QOR
