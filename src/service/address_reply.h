#pragma once
// Moved to the core, where the address sources read answers too.
#include "core/address_reply.h"
