#pragma once
// The object layer in one include: identities, result codes, variants,
// dispatch by DISPID, events, class factories, controls, the registry store,
// registration and creation by CLSID.

#include "platform/com/class_factory.h"
#include "platform/com/control.h"
#include "platform/com/dispatch.h"
#include "platform/com/events.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/registration.h"
#include "platform/com/registry.h"
#include "platform/com/runtime.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
