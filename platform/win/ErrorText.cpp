/*
 * Maps an errno value to a Russian sentence for the codes that file operations commonly report.
 * Any other number falls back to the C library's strerror text, in whatever language the library
 * gives.
 */
#include "platform/win/Files.h"

#include <cerrno>
#include <cstring>

std::string SystemErrorText(int errorNumber) {
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return "Отказано в доступе.";
    case EROFS:
        return "Носитель защищён от записи.";
    case ENOSPC:
        return "Недостаточно места на диске.";
#ifdef EDQUOT // not a code of Windows's C runtime
    case EDQUOT:
        return "Превышена дисковая квота.";
#endif
    case ENOENT:
        return "Не удаётся найти указанный путь.";
    case ENOTDIR:
        return "Часть пути не является папкой.";
    case EEXIST:
        return "Файл с таким именем уже существует.";
    case EINVAL:
        return "Недопустимый аргумент.";
    case ENAMETOOLONG:
        return "Слишком длинное имя файла.";
    case ELOOP:
        return "Слишком много символических ссылок в пути.";
    case EIO:
        return "Ошибка ввода-вывода.";
    case EAGAIN:
        return "Недостаточно системных ресурсов для завершения операции.";
    case ENOMEM:
        return "Недостаточно памяти для завершения операции.";
    default:
        // strerror's text is copied into the returned std::string, so the result stays valid after
        // a later call overwrites the library's buffer.
        return std::strerror(errorNumber);
    }
}
