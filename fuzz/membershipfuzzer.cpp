// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary "RMBG", "MVBG" and "CPBG" payloads (one membership edit a line) from a signed-in
// member; the first byte chooses the command.
#include "servicefixture.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ServiceFixture::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const char *const commands[] = {"RMBG 5 0", "MVBG 5 0", "CPBG 5 0"};
    return fuzzPayloadOf(commands[data[0] % 3], data + 1, size - 1);
}
