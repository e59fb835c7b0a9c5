#pragma once
namespace textio { class TextFiles; }
