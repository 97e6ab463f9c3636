#pragma once

#include <QString>

#include "putback/put_back.hpp"

// The put-back's problems and notes in the window's words, made from the kind of each and the
// values it names.
QString reasonText(const rastek::putback::Problem& problem);
// "FILE : REASON".
QString problemLine(const rastek::putback::Problem& problem);
