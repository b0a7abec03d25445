#ifndef MAINWINDOWFORM_H
#define MAINWINDOWFORM_H

#include "ui_mainwindowform.h"

// The main window's designer form: one pointer per widget, layout and spacer, plus setupUi and
// retranslateUi. The form's own class name is "MainWindow" so that its texts are translated in the
// context "MainWindow".
class MainWindowForm : public Ui::MainWindow
{
};

#endif // MAINWINDOWFORM_H
