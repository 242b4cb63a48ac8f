// Hiding and showing a part of a model from its tree: the node's subtree takes the new value
// (a level-of-detail node that is shown shows only its first level), then its ancestors follow:
// shown when a descendant is shown, hidden when none of their children is visible any more.
#pragma once
#include <cstdint>

struct ModelOutline;

// Called once for every node whose byte was written.
using VisibilityChanged = void (*)(void* context, uint32_t node);

// Flips the visibility of `node`. `visible` holds one byte per outline node; `stack` has room
// for one entry per node. False (nothing changed) when the node is not in the outline.
bool toggleNodeVisibility(const ModelOutline& outline, uint8_t* visible, uint32_t node, uint32_t* stack,
                          VisibilityChanged changed, void* context);
