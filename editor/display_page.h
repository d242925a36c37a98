// Third page of the main dialog: display interval, redraw delay, late threshold and time mode.
#pragma once

#include <QWidget>

class QSpinBox;
class QRadioButton;

namespace kvt::editor {

struct EditorSettings;

//! Edits intervalSec, delaySec, lateSec and mode of the settings at once; nothing is written here.
class CDisplayPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIntervalMin = 1;     //!< seconds
    static constexpr int kIntervalMax = 5400;  //!< seconds
    static constexpr int kDelayMin = 1;        //!< seconds
    static constexpr int kDelayMax = 1200;     //!< seconds
    static constexpr int kLateMin = 0;         //!< seconds; 0: no channel is ever late
    static constexpr int kLateMax = 86400;     //!< seconds

    //! Works on `settings`, which must outlive the page.
    CDisplayPage(EditorSettings& settings, QWidget* parent = nullptr);

    QSpinBox* intervalSpin() const { return interval_; }
    QSpinBox* delaySpin() const { return delay_; }
    QSpinBox* lateSpin() const { return late_; }
    QRadioButton* databaseTimeButton() const { return databaseTime_; }
    QRadioButton* utcTimeButton() const { return utcTime_; }

private:
    EditorSettings& settings_;
    QSpinBox* interval_ = nullptr;
    QSpinBox* delay_ = nullptr;
    QSpinBox* late_ = nullptr;
    QRadioButton* databaseTime_ = nullptr;
    QRadioButton* utcTime_ = nullptr;
};

}  // namespace kvt::editor
