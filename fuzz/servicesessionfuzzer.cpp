// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes as a client's command stream into the service's session connection: before
// sign-in (first byte even) or after the demo user signed in (first byte odd).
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
    ServiceFixture &fixture = ServiceFixture::instance();
    SessionClient *client = fixture.newClient(data[0] & 1);
    ServiceFixture::feed(client, QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)));
    ServiceFixture::finish(client);
    return 0;
}
