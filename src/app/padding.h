#pragma once

#include <QBoxLayout>

namespace sonavel {

// Every label, button and text box of the launcher's windows keeps 20 pixels of space around it.
inline void applyLauncherPadding(QBoxLayout* layout) {
    constexpr int padding = 20;
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(padding);
}

} // namespace sonavel
