<?php
// Deletes the files of the current folder named in the posted part
// "uploadFile" (one name a line, Windows-1251) and answers how many of them
// are gone: a name that is no file (a folder, a name not allowed) is not
// counted, one that was never there is.
require __DIR__ . '/common.php';
$folder = current_folder();
$list = from_ansi((string)file_get_contents(uploaded_file()));
$count = 0;
foreach (preg_split('/\r\n|\n|\r/', $list) as $name) {
    if ($name === '' || !valid_name($name)) {
        continue;
    }
    $path = $folder . '/' . $name;
    if (is_file($path) || is_link($path)) {
        @unlink($path);
    }
    clearstatcache();
    if (!file_exists($path) && !is_link($path)) {
        $count++;
    }
}
reply([(string)$count]);
