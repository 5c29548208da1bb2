// A platform header, for the layering check's test.
#pragma once
