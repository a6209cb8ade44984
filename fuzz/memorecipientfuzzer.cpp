// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary "CMSG" payloads (the recipient line, then the memo) from a signed-in member.
#include "servicefixture.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ServiceFixture::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzPayloadOf("CMSG 5 N", data, size);
}
