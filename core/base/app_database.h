// The database of the program's own records in the application folder, sites/veltrop.db:
// what was posted to IndexNow endpoints and when, the IndexNow values set last for each
// site address, and the ranking history. Every program that uses the folder
// (the window, scheduled and hand-started command lines) opens it, and each adds its rows
// in transactions of its own.
#pragma once

#include "core/base/database.h"

#include <span>
#include <string_view>

namespace veltrop {

class AppDir;

inline constexpr std::string_view kDatabaseFile = "sites/veltrop.db";

// The schema's steps in order (see database.h): a new table or column is one more
// function at the end of the list in app_database.cpp.
std::span<const SchemaStep> appSchemaSteps();

// Opens the folder's database (the sites folder and the file are made when missing), its
// schema up to date. Throws IoError naming the file when it cannot.
Database openAppDatabase(const AppDir& dir);

} // namespace veltrop
