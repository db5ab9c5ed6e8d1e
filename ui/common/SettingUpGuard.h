#pragma once
// Windows raise a setting-up flag while code fills their controls: setting a
// control from code raises the same change signal as a user's edit, and the
// change handlers must not write, save or rebuild then. The flag is raised
// only through this guard, so an exception thrown while filling can never
// leave the window deaf to the user's later edits.

namespace ui {

// A window's flag. Guards nest: the flag stays raised until the outermost
// guard ends.
class SettingUp {
public:
    bool raised() const { return m_depth > 0; }
    explicit operator bool() const { return raised(); }

private:
    friend class SettingUpGuard;
    int m_depth = 0;
};

class SettingUpGuard {
public:
    explicit SettingUpGuard(SettingUp& flag) : m_flag(flag) { ++m_flag.m_depth; }
    ~SettingUpGuard() { --m_flag.m_depth; }
    SettingUpGuard(const SettingUpGuard&) = delete;
    SettingUpGuard& operator=(const SettingUpGuard&) = delete;

private:
    SettingUp& m_flag;
};

}  // namespace ui
