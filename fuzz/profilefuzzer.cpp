// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary "CPRF" payloads (key=value pairs) from a signed-in member.
#include "servicefixture.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ServiceFixture::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzPayloadOf("CPRF 5", data, size);
}
