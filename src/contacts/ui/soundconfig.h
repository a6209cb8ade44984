// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "settings.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>

class EventSounds;
class QTreeWidgetItem;
namespace Ui
{
class SoundSelectDialog;
}

//! "소리 - 고급설정": the master switch, each event's flag and file, a preview of the file and the
//! link to the service's sound page. What the dialog shows is its own until OK, which stores it
//! and lets it take effect at once; Cancel leaves the settings and the sounds as they were.
class SoundConfig : public QDialog
{
    Q_OBJECT
public:
    using Event = Settings::SoundEvent;
    static constexpr int EventCount = 6;

    //! sounds plays the preview and takes the new values on OK; without it there is no preview.
    explicit SoundConfig(EventSounds *sounds, QWidget *parent = nullptr);
    ~SoundConfig() override;

    //! Reads group "Sound" into the dialog; done each time it is shown.
    void loadSettings();
    bool useSound() const;
    //! Checks or clears "소리 사용함" (the preference dialog's own box keeps it in step).
    void setUseSound(bool on);
    //! The event whose file the path box shows; -1 when none is selected.
    int selectedEvent() const;
    void selectEvent(Event event);
    bool isEventChecked(Event event) const;
    //! The file the dialog holds for the event (stored on OK).
    QString file(Event event) const;
    //! What "파일찾기" does with a chosen file: the selected event gets it.
    void setSelectedFile(const QString &path);
    //! The service's page of sounds to download.
    static QUrl soundPage();

    void setVisible(bool visible) override;

public Q_SLOTS:
    //! "파일찾기": a chooser for a sound file, starting in the path box's folder.
    void slotShowFileSelectDialog();
    void slotSelectList(QTreeWidgetItem *item);
    //! "들어보기": plays the path box's file when it exists.
    void slotPlaySound();
    void slotSoundDownURL(const QString &url);
    void slotUseSound(bool on);
    void accept() override;

Q_SIGNALS:
    //! The user changed "소리 사용함".
    void useSoundChanged(bool on);

private:
    QTreeWidgetItem *item(Event event) const;
    void updateButtons();

    Ui::SoundSelectDialog *m_pForm;
    QPointer<EventSounds> m_pSounds;
    QString m_files[EventCount];
};
