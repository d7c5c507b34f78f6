// What the window tests on the real toolkit share: a poll on a timer that gives up after 30 s,
// the main window and its menu items by command, and a program of the build started in a folder.
#pragma once
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "test_util.h"

// Calls `step` every 10 ms until it returns true; after 30 s the test fails, an open modal
// dialog is rejected and the program is asked to end, so that nothing hangs.
inline void poll(App& app, const std::function<bool()>& step)
{
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, step, tries, &app] {
        bool done = step();
        if (!done && ++*tries > 3000) {
            ADD_FAILURE() << "what the test waited for did not come";
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
            app_request_exit(app);
            done = true;
        }
        if (done) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

inline QMainWindow* main_window()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible()) return m;
    return nullptr;
}

// The menu item of command `id` among `actions` and their drop-downs.
inline QAction* find_action(const QList<QAction*>& actions, uint32_t id)
{
    for (QAction* a : actions) {
        if (a->menu())
            if (QAction* inner = find_action(a->menu()->actions(), id)) return inner;
        if (!a->isSeparator() && !a->menu() && a->data().toUInt() == id) return a;
    }
    return nullptr;
}

// The main window's menu item of command `id`.
inline QAction* action(uint32_t id)
{
    QMainWindow* m = main_window();
    return m ? find_action(m->menuBar()->actions(), id) : nullptr;
}

// A program started by its argument list in `dir` with this process's environment; its
// standard output in `out`. Returns its exit code, -1 when it did not start or end normally.
inline int run_program(const std::string& dir, const std::vector<std::string>& args, std::string* out = nullptr)
{
    const std::string out_path = dir + "/.stdout";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = read_file(out_path);
    std::filesystem::remove(out_path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
