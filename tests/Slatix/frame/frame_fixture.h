#pragma once
// The frame as the control makes it: inside a control window of a host window,
// with every prompt answered by a script. Shared by the frame's suites.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QWidget>

#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/tab_bars.h"
#include "platform/win/messages.h"
#include "platform/win/prompter.h"
#include "tests/Slatix/support/fake_frame_owner.h"

namespace slatix::testing {

class FrameFixture : public ::testing::Test
{
protected:
    FrameFixture() : scope(prompter)
    {
        host.resize(1280, 768);
        control = new QWidget(&host);
        control->setGeometry(1, 1, 1278, 766);
        owner.window = control;
        frame = new CMainFrame(owner);
        created = frame->Create(control, control->rect());
        host.show();
        Pump();
    }
    ~FrameFixture() override { ClearKeyStateForTesting(); }

    // Lets posted messages (page tabs, selections) arrive.
    static void Pump(int rounds = 3)
    {
        for (int i = 0; i < rounds; ++i) QApplication::processEvents();
    }
    CElectronicPenCore& Core() { return frame->Core(); }
    QStringList TabTexts() const
    {
        QStringList texts;
        for (int i = 1; i <= frame->WhiteboardTabs()->Count(); ++i) texts << frame->WhiteboardTabs()->TabAt(i).text;
        return texts;
    }

    ScriptedPrompter prompter;
    ScopedPrompter scope;
    FakeFrameOwner owner;
    QWidget host;
    QWidget* control = nullptr;
    CMainFrame* frame = nullptr;  // a Qt child of control
    bool created = false;
};

}  // namespace slatix::testing
