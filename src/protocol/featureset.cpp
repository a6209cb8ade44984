// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "featureset.h"

// Private: every caller goes through instance(), the one shared set.
FeatureSet::FeatureSet(QObject *parent)
    : QObject(parent)
{
}

FeatureSet *FeatureSet::instance()
{
    // Built on first use and never deleted; the language runs that construction once, even when
    // threads race to it.
    static FeatureSet *s_instance = new FeatureSet;
    return s_instance;
}

bool FeatureSet::has(Feature feature) const
{
    return m_features.contains(feature);
}

bool FeatureSet::available(Feature feature)
{
    return instance()->has(feature);
}

void FeatureSet::provide(Feature feature)
{
    // changed() fires only when the set really grows, so providing a feature twice is silent.
    if (!m_features.contains(feature)) {
        m_features.insert(feature);
        Q_EMIT changed();
    }
}

void FeatureSet::reset()
{
    if (!m_features.isEmpty()) {
        m_features.clear();
        Q_EMIT changed();
    }
}
