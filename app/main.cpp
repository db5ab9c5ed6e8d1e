#include "platform/cApplication.h"

int main(int argc, char** argv)
{
    cApplication app(argc, argv);
    return app.exec();
}
