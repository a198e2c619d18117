// Private to the window layer: the Qt side of a control. It watches the widget's
// events for the control and outlives no part of it.
#pragma once

#include <QObject>

class TControl;

namespace vcl {

class ControlHost : public QObject {
public:
    explicit ControlHost(TControl* control) : control_(control) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TControl* control_;
};

} // namespace vcl
