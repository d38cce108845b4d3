// A library that loads but exports no "Execute".
extern "C" int Version()
{
    return 1;
}
