#pragma once
// The pane's texts: every text the pane shows is looked up by its English
// wording in a string table of the pane's bundle (the process's main bundle),
// and shown as that wording where no table translates it.

#include <QString>

#include <string_view>

// The pane's own table ("Localizable") unless another is named ("qv", "qvdr").
QString paneText(std::string_view english, std::string_view table = "Localizable");

// paneText with each "%@" and "%d" replaced, in order, by the arguments.
QString paneFormat(std::string_view english, std::initializer_list<QString> arguments,
                   std::string_view table = "Localizable");
